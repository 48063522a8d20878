; IF and the 8259: with CLI the tick hook sees nothing for about 300 ms of
; instructions; after STI the tick that waited is taken after the one
; instruction STI holds interrupts off for, and only one (the request
; register holds one). Exit code: ticks seen during CLI x 16 + ticks seen
; by the instruction right after STI x 4 + ticks seen one instruction later.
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
        mov bh, [ticks]            ; in STI's shadow: the tick still waits
        mov cl, [ticks]
        mov al, bl
        shl al, 2
        add al, bh
        shl al, 2
        add al, cl
        mov ah, 4Ch
        int 21h
tick:   inc byte [cs:ticks]
        iret
ticks   db 0
