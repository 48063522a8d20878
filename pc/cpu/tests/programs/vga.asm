; Asks the video BIOS for its display combination, as a VGA program checks
; for a VGA. Exit code: BL (the active display), or FFh when AL does not
; come back as 1Ah (a BIOS without the function: EGA, CGA, Hercules).
bits 16
org 100h
        mov ax, 1A00h
        xor bx, bx
        int 10h
        cmp al, 1Ah
        jne none
        mov al, bl
        mov ah, 4Ch
        int 21h
none:   mov ax, 4CFFh
        int 21h
