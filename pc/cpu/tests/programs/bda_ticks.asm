; The BIOS tick count at 40:6Ch, as programs read it without INT 1Ah: waits
; until it has gone up by 5, then reads the count through INT 1Ah 00h too.
; Exit code: the low byte of the count at 40:6Ch, or 255 when INT 1Ah
; gives another count.
bits 16
org 100h
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
        add bx, 5
spin:   cmp [es:6Ch], bx
        jne spin
        mov ah, 00h
        int 1Ah
        cmp dx, [es:6Ch]
        jne differ
        cmp cx, [es:6Eh]
        jne differ
        mov al, [es:6Ch]
        mov ah, 4Ch
        int 21h
differ: mov ax, 4CFFh
        int 21h
