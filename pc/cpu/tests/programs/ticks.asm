; A .COM program that hooks INT 1Ch and chains on, sleeps with HLT until
; its hook has seen 18 ticks, unhooks, writes a cell of text memory, waits
; 50 ms with INT 15h 86h, prints a line through INT 21h 09h and ends with
; exit code 7.
bits 16
org 100h
        mov ax, 351Ch
        int 21h
        mov [old], bx
        mov [old+2], es
        mov dx, tick
        mov ax, 251Ch
        int 21h
sleep:  hlt
        cmp word [ticks], 18
        jb sleep
        push ds
        lds dx, [old]
        mov ax, 251Ch
        int 21h
        pop ds
        mov ax, 0B800h
        mov es, ax
        mov word [es:2*80*10], 1F41h       ; 'A', white on blue, row 10
        mov ah, 86h
        xor cx, cx
        mov dx, 50000
        int 15h
        mov dx, message
        mov ah, 09h
        int 21h
        mov ax, 4C07h
        int 21h
tick:   inc word [cs:ticks]
        jmp far [cs:old]
message db 'ticks counted', 13, 10, '$'
ticks   dw 0
old     dd 0
