; Waiting reads: INT 16h 00h, then INT 21h 08h. Exit code: the first
; character + the second x 2 ... as 1 for 'a' first and 2 for 'b' second.
bits 16
org 100h
        xor ah, ah
        int 16h
        mov bl, 0
        cmp al, 'a'
        jne .second
        or bl, 1
.second:
        mov ah, 08h
        int 21h
        cmp al, 'b'
        jne .done
        or bl, 2
.done:  mov al, bl
        mov ah, 4Ch
        int 21h
