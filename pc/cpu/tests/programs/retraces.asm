; Waits for ten vertical retraces by polling the VGA's input status, as a
; program paces itself to the display, with the timer tick hooked (so
; interrupts break into the polling). Exit code: the ticks seen.
bits 16
org 100h
        mov dx, tick
        mov ax, 251Ch
        int 21h
        mov cx, 10
        mov dx, 3DAh
frame:
in_retrace:
        in al, dx
        test al, 8
        jnz in_retrace
no_retrace:
        in al, dx
        test al, 8
        jz no_retrace
        loop frame
        mov al, [ticks]
        mov ah, 4Ch
        int 21h
tick:   inc byte [cs:ticks]
        iret
ticks   db 0
