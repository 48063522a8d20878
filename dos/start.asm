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
VIDEO_INT equ 0x10
VIDEO_DISPLAY_COMBINATION equ 0x1A00 ; AX: read the display combination code
DISPLAY_COMBINATION_KNOWN equ 0x1A  ; AL after it: only a VGA BIOS knows the function
DISPLAY_VGA_COLOUR equ 0x08         ; BL after it: VGA with an analog colour display
DOS_SET_VECTOR equ 0x25             ; AH = 25h, AL = number, DS:DX = handler
DOS_GET_VECTOR equ 0x35             ; AH = 35h, AL = number, ES:BX = handler
BIOS_BREAK_INT equ 0x1B             ; called by the keyboard interrupt for Ctrl+Break
DOS_BREAK_INT equ 0x23              ; called by DOS when it sees Ctrl+C or a Ctrl+Break

; Placed first in the code segment: no C++ function sits at offset 0, so a
; null function pointer never names one.
section .text.dos_entry progbits alloc exec
dos_entry:
    cld
    call require_386
    call require_vga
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
    call ignore_break
    call dword dos_start
    push ax
    call restore_break
    pop ax
    mov ah, DOS_EXIT
    int DOS_INT

; Ctrl+Break and Ctrl+C would end the program through DOS, which puts back
; neither the vectors the program hooked (the timer tick) nor the screen:
; while the program runs both vectors point at an IRET, so they do nothing.
; DS = ES = SS = the data segment on entry and on return.
ignore_break:
    mov ax, DOS_GET_VECTOR << 8 | BIOS_BREAK_INT
    int DOS_INT
    mov [cs:saved_bios_break], bx
    mov [cs:saved_bios_break + 2], es
    mov ax, DOS_GET_VECTOR << 8 | DOS_BREAK_INT
    int DOS_INT
    mov [cs:saved_dos_break], bx
    mov [cs:saved_dos_break + 2], es
    push ds
    pop es
    push cs
    pop ds
    mov dx, break_ignored
    mov ax, DOS_SET_VECTOR << 8 | BIOS_BREAK_INT
    int DOS_INT
    mov ax, DOS_SET_VECTOR << 8 | DOS_BREAK_INT
    int DOS_INT
    push es
    pop ds
    ret

; Both vectors back as they were found.
restore_break:
    push ds
    lds dx, [cs:saved_bios_break]
    mov ax, DOS_SET_VECTOR << 8 | BIOS_BREAK_INT
    int DOS_INT
    lds dx, [cs:saved_dos_break]
    mov ax, DOS_SET_VECTOR << 8 | DOS_BREAK_INT
    int DOS_INT
    pop ds
    ret

break_ignored:
    iret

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

; Text memory at B800h, the CRTC at 3D4h and the status register at 3DAh are
; a colour VGA's: on a Hercules card 3DAh reads FFh and a retrace wait never
; ends, on EGA and CGA the picture breaks. Only a VGA BIOS answers INT 10h
; AX=1A00h (AL = 1Ah), naming the active display in BL.
require_vga:
    push es
    mov ax, VIDEO_DISPLAY_COMBINATION
    xor bx, bx
    int VIDEO_INT
    pop es
    cmp al, DISPLAY_COMBINATION_KNOWN
    jne .no_vga
    cmp bl, DISPLAY_VGA_COLOUR
    jne .no_vga
    ret
.no_vga:
    push cs
    pop ds
    mov dx, needs_vga
    mov ah, DOS_PRINT
    int DOS_INT
    mov ax, DOS_EXIT << 8 | 1
    int DOS_INT

needs_vga: db "This program needs a VGA.", 13, 10, "$"

; The data segment, kept in the code segment for handlers that enter with any DS.
align 2
dos_data_segment: dw 0
saved_bios_break: dd 0              ; offset, then segment, as LDS reads them
saved_dos_break: dd 0
