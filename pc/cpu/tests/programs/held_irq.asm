; IF and the 8259: with CLI the tick hook sees nothing for about 300 ms of
; instructions; after STI the tick that waited is taken at once, and only
; one (the request register holds one). Exit code: ticks seen during CLI x 16
; + ticks seen right after STI.
bits 16
org 100h
        mov dx, tick
        mov ax, 251Ch
        int 21h
        cli
        mov ecx, 500000            ; 1.5 M instructions: 300 ms at 5 M a second
spin:   dec ecx
        jnz spin
        mov bl, [ticks]
        sti
        nop
        mov bh, [ticks]
        mov al, bl
        shl al, 4
        add al, bh
        mov ah, 4Ch
        int 21h
tick:   inc byte [cs:ticks]
        iret
ticks   db 0
