; Software interrupts with a register block, and the stub that lets a C++
; function serve a hardware-driven interrupt (the timer tick, INT 1Ch).
bits 16

global dos_interrupt, dos_handler_stub, dos_handler_body
extern dos_data_segment

HANDLER_STACK_BYTES equ 1024

; struct DosRegisters (dos/dos_registers.h): ax bx cx dx si di bp ds es flags
R_AX equ 0
R_BX equ 2
R_CX equ 4
R_DX equ 6
R_SI equ 8
R_DI equ 10
R_BP equ 12
R_DS equ 14
R_ES equ 16
R_FLAGS equ 18

section .text

; void dos_interrupt(uint32_t number, DosRegisters* registers), cdecl, called
; with a 32-bit near call. Loads every register of the block (DS and ES too),
; runs INT number, and stores every register back with the flags.
dos_interrupt:
    push ebp
    push ebx
    push esi
    push edi
    mov eax, [esp+20]
    mov [cs:.number], al
    mov ebx, [esp+24]
    push ds
    push bx                         ; the block, found again after the INT
    mov ax, [bx+R_ES]
    mov es, ax
    mov cx, [bx+R_CX]
    mov dx, [bx+R_DX]
    mov si, [bx+R_SI]
    mov di, [bx+R_DI]
    mov bp, [bx+R_BP]
    mov ax, [bx+R_AX]
    push word [bx+R_DS]
    mov bx, [bx+R_BX]
    pop ds
    jmp short .int                  ; the prefetched INT byte is stale after the store
.int:
    db 0xCD                         ; INT imm8
.number:
    db 0
    pushf
    push ds
    push bx
    push ax
    mov ax, ss
    mov ds, ax
    mov bx, sp
    mov bx, [bx+8]                  ; the block
    pop word [bx+R_AX]
    pop word [bx+R_BX]
    pop word [bx+R_DS]
    pop word [bx+R_FLAGS]
    mov [bx+R_CX], cx
    mov [bx+R_DX], dx
    mov [bx+R_SI], si
    mov [bx+R_DI], di
    mov [bx+R_BP], bp
    mov [bx+R_ES], es
    add sp, 2
    pop ds
    mov ax, ds
    mov es, ax
    cld
    pop edi
    pop esi
    pop ebx
    pop ebp
    o32 ret

; An interrupt handler for the vector that int86's INT 21h 25h gave a C++
; function (dos_handler_body). All 32-bit registers are kept (g++ code uses
; their high halves), the C++ body runs with DS = ES = SS = the data segment
; on a stack of its own, and the stub returns with a 16-bit IRET.
dos_handler_stub:
    pushad
    push ds
    push es
    push fs
    push gs
    mov ax, [cs:dos_data_segment]
    mov ds, ax
    mov es, ax
    mov [interrupted_esp], esp
    mov [interrupted_ss], ss
    mov ss, ax                      ; SS and ESP together: no interrupt between
    mov esp, handler_stack_top
    cld
    mov eax, [dos_handler_body]
    call eax
    mov ss, [interrupted_ss]
    mov esp, [interrupted_esp]
    pop gs
    pop fs
    pop es
    pop ds
    popad
    iret

section .bss
alignb 4
dos_handler_body: resd 1            ; void (*)(): the C++ function the stub calls
interrupted_esp: resd 1
interrupted_ss: resw 1
alignb 4
handler_stack: resb HANDLER_STACK_BYTES
handler_stack_top:
