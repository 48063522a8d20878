; An MZ .EXE with one segment relocation: copies its command tail and the
; program path from its environment into text memory rows 0 and 1, reads a
; byte through the relocated data segment, and ends with exit code 42 when
; that byte is its marker (1 otherwise).
bits 16
section header start=0
        db 'MZ'
        dw (32 + module_bytes) % 512
        dw (32 + module_bytes + 511) / 512
        dw 1                        ; relocations
        dw 2                        ; header paragraphs
        dw 10h                      ; minimum extra paragraphs
        dw 0FFFFh
        dw stack_para               ; SS, relative to the load segment
        dw 100h                     ; SP
        dw 0
        dw start                    ; IP
        dw 0                        ; CS, relative
        dw relocations - $$         ; relocation table
        dw 0
relocations:
        dw fix + 1, 0               ; the immediate of "mov ax, data_para"
        times 32 - ($ - $$) db 0

section module follows=header vstart=0
start:  mov ax, 0B800h
        mov es, ax
        xor di, di
        mov si, 81h                 ; DS = PSP: the tail
        xor ch, ch
        mov cl, [80h]
        mov ah, 07h
.tail:  lodsb
        stosw
        loop .tail
        mov ds, [2Ch]               ; the environment
        xor si, si
.skip:  lodsb                       ; variables end with an empty one
        cmp al, 0
        jne .skip
        cmp byte [si], 0
        jne .skip
        add si, 3                   ; the empty string's NUL and the count word
        mov di, 160
.path:  lodsb
        cmp al, 0
        je .data
        stosw
        jmp .path
.data:
fix:    mov ax, data_para
        mov ds, ax
        mov al, 1
        cmp byte [marker - data_start], 0A5h
        jne .exit
        mov al, 42
.exit:  mov ah, 4Ch
        int 21h
        align 16
data_start:
marker  db 0A5h
        align 16
stack_start:
        times 100h db 0
module_end:
data_para  equ (data_start - start) / 16
stack_para equ (stack_start - start) / 16
module_bytes equ module_end - start
