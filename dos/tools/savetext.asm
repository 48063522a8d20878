; SAVETEXT FILE: writes the 32 KB of colour text memory (B800:0000) to FILE.
; Run after a program in DOSBox, it shows what that program left on screen
; as cells. Exit code 0, or 1 when FILE cannot be written. A .COM file.
bits 16
org 0x100

TEXT_SEGMENT equ 0xB800
TEXT_BYTES equ 32768
PSP_TAIL equ 0x80

start:
    mov si, PSP_TAIL + 1
.skip:
    lodsb
    cmp al, ' '
    je .skip
    cmp al, 13
    je fail                         ; no file named
    lea dx, [si-1]
.name:
    lodsb
    cmp al, ' '
    je .named
    cmp al, 13
    jne .name
.named:
    mov byte [si-1], 0
    mov ah, 0x3C                    ; create, CX = attributes
    xor cx, cx
    int 0x21
    jc fail
    mov bx, ax
    push ds
    mov ax, TEXT_SEGMENT
    mov ds, ax
    xor dx, dx
    mov cx, TEXT_BYTES
    mov ah, 0x40                    ; write CX bytes from DS:DX
    int 0x21
    pop ds
    jc fail
    cmp ax, TEXT_BYTES
    jne fail
    mov ah, 0x3E                    ; close
    int 0x21
    jc fail
    mov ax, 0x4C00
    int 0x21
fail:
    mov ax, 0x4C01
    int 0x21
