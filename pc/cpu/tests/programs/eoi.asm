; Hooks INT 08h itself. With "eoi" on the command line its handler sends
; the EOI; without, the 8259 keeps IRQ 0 in service and no second tick
; comes. Spins about 260 ms; exit code: the ticks its handler saw.
bits 16
org 100h
        mov al, [81h + 1]          ; first character of the command tail
        mov [send_eoi], al
        mov dx, tick
        mov ax, 2508h
        int 21h
        mov ecx, 660000            ; 1.3 M instructions
spin:   dec ecx
        jnz spin
        mov al, [ticks]
        mov ah, 4Ch
        int 21h
tick:   push ax
        inc byte [cs:ticks]
        cmp byte [cs:send_eoi], 'e'
        jne .done
        mov al, 20h
        out 20h, al
.done:  pop ax
        iret
ticks    db 0
send_eoi db 0
