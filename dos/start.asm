; Start-up of a small-model real-mode .EXE built by g++ -m16 (see exe.ld).
; DOS enters with DS = ES = the PSP and SS:SP from the header, SS being the
; program's data segment. g++ code needs DS = ES = SS, ESP below 64 KiB with
; its high half zero, and DF clear.
bits 16

extern dos_start                    ; int dos_start(): the program, its exit code
extern dos_command_tail             ; 128 bytes: the PSP's command tail, copied
extern __bss_start, __bss_end
extern __init_array_start, __init_array_end
global dos_entry, dos_data_segment

PSP_COMMAND_TAIL equ 0x80           ; length byte, then the text, ended by CR
COMMAND_TAIL_BYTES equ 128
DOS_INT equ 0x21
DOS_EXIT equ 0x4C                   ; AH = 4Ch, AL = exit code
DOS_PRINT equ 0x09                  ; AH = 09h, DS:DX = text ended by '$'

; Placed first in the code segment: no C++ function sits at offset 0, so a
; null function pointer never names one.
section .text.dos_entry progbits alloc exec
dos_entry:
    cld
    call require_386
    mov bx, es                      ; the PSP
    mov ax, ss
    mov es, ax
    mov [cs:dos_data_segment], ax
    mov di, __bss_start             ; zero the bss
    mov cx, __bss_end
    sub cx, di
    xor al, al
    rep stosb
    mov ds, bx                      ; the command tail into the data segment
    mov si, PSP_COMMAND_TAIL
    mov di, dos_command_tail
    mov cx, COMMAND_TAIL_BYTES
    rep movsb
    mov ax, ss
    mov ds, ax
    movzx esp, sp
    xor ebp, ebp
    mov si, __init_array_start      ; static constructors, in order
.constructor:
    cmp si, __init_array_end
    jae .run
    mov eax, [si]
    call eax                        ; near, 32-bit return address (66 FF D0)
    add si, 4
    jmp .constructor
.run:
    call dword dos_start
    mov ah, DOS_EXIT
    int DOS_INT

; On an 8086 or 286 the 32-bit code would run as garbage: say so and leave
; with exit code 1. 8086-class CPUs hold FLAGS bits 12..15 set, a 286 in real
; mode holds them clear; only a 386 or later lets them be changed both ways.
; 16-bit instructions only, until the answer is known.
require_386:
    pushf
    pop cx
    mov ax, cx
    and ax, 0x0FFF
    push ax
    popf
    pushf
    pop ax
    and ax, 0xF000
    cmp ax, 0xF000
    je .too_old
    mov ax, cx
    or ax, 0xF000
    push ax
    popf
    pushf
    pop ax
    test ax, 0xF000
    jz .too_old
    push cx
    popf
    ret
.too_old:
    push cs
    pop ds
    mov dx, needs_386
    mov ah, DOS_PRINT
    int DOS_INT
    mov ax, DOS_EXIT << 8 | 1
    int DOS_INT

needs_386: db "This program needs a 386 or later.", 13, 10, "$"

; The data segment, kept in the code segment for handlers that enter with any DS.
align 2
dos_data_segment: dw 0
