; The entry of a PEX file of the 16-bit form, as the MZ header names it.
; Its first four bytes are how a host finds the PEX header: a short jump
; over one word, the data-segment offset of pex_header (pex.h). Run from
; DOS, it prints the SDK line and exits with code 1 (pex_runtime_dos.cpp).
bits 16

extern pex_header, pex_dos_banner, pex_dos_banner_bytes, pex_dos_exit_code
global dos_entry

DOS_INT equ 0x21
DOS_WRITE equ 0x40                  ; AH = 40h: write CX bytes at DS:DX to handle BX
DOS_EXIT equ 0x4C                   ; AH = 4Ch, AL = exit code
STANDARD_OUTPUT equ 1

; exe.ld puts this section first in the code segment. The shell's road is
; 8086 code: the SDK line comes out on any PC, before the -m16 code (386
; instructions) could run.
section .text.dos_entry progbits alloc exec
dos_entry:
    jmp short .shell                ; EB 02
    dw pex_header
.shell:
    mov ax, ss                      ; DOS points SS at the data segment
    mov ds, ax
    mov ah, DOS_WRITE
    mov bx, STANDARD_OUTPUT
    mov cx, [pex_dos_banner_bytes]
    mov dx, pex_dos_banner
    int DOS_INT
    mov al, [pex_dos_exit_code]
    mov ah, DOS_EXIT
    int DOS_INT
