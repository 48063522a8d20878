; The entry of a PEX file of the 16-bit form, as the MZ header names it.
; Its first four bytes are how a host finds the PEX header: a short jump
; over one word, the data-segment offset of pex_header (pex.h). Run from
; DOS, it prints the SDK line and exits with code 1 (pex_runtime_dos.cpp).
bits 16

extern pex_header, pex_dos_shell_main
global dos_entry

DOS_INT equ 0x21
DOS_EXIT equ 0x4C                   ; AH = 4Ch, AL = exit code

; exe.ld puts this section first in the code segment.
section .text.dos_entry progbits alloc exec
dos_entry:
    jmp short .shell                ; EB 02
    dw pex_header
.shell:
    mov ax, ss                      ; DOS points SS at the data segment
    mov ds, ax
    mov es, ax
    movzx esp, sp
    cld
    call dword pex_dos_shell_main
    mov ah, DOS_EXIT
    int DOS_INT
