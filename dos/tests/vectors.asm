; VECTORS: prints the interrupt vectors a program may hook and must give
; back (1Bh Ctrl+Break, 1Ch timer tick, 23h Ctrl+C) as "1B=SSSS:OOOO ...".
; Run before and after a program, the two lines must be the same. A .COM file.
bits 16
org 0x100

DOS_INT equ 0x21
DOS_GET_VECTOR equ 0x35             ; AL = number: ES:BX
DOS_PRINT equ 0x09

start:
    mov si, numbers
    mov di, line
.vector:
    lodsb
    or al, al
    jz .print
    push ax
    call hex_byte
    mov byte [di], '='
    inc di
    pop ax
    mov ah, DOS_GET_VECTOR
    int DOS_INT
    mov ax, es
    call hex_word
    mov byte [di], ':'
    inc di
    mov ax, bx
    call hex_word
    mov byte [di], ' '
    inc di
    jmp .vector
.print:
    mov word [di - 1], 0x0A0D
    mov byte [di + 1], '$'
    mov dx, line
    mov ah, DOS_PRINT
    int DOS_INT
    mov ax, 0x4C00
    int DOS_INT

hex_word:                           ; AX at DI, four digits
    push ax
    mov al, ah
    call hex_byte
    pop ax
hex_byte:                           ; AL at DI, two digits
    push ax
    shr al, 4
    call hex_digit
    pop ax
hex_digit:                          ; AL's low nibble at DI
    and al, 0x0F
    add al, '0'
    cmp al, '9'
    jbe .store
    add al, 'A' - '0' - 10
.store:
    mov [di], al
    inc di
    ret

numbers: db 0x1B, 0x1C, 0x23, 0
line: times 64 db 0
