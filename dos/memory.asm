; memset and memcpy, which g++ calls for block copies and clears even in
; freestanding code. Near data pointers: ES = DS, offsets below 64 KiB.
bits 16

global memset, memcpy

section .text

; void* memset(void* dest, int value, size_t bytes)
memset:
    push edi
    mov edi, [esp+8]
    mov eax, [esp+12]
    mov ecx, [esp+16]
    rep stosb
    mov eax, [esp+8]
    pop edi
    o32 ret

; void* memcpy(void* dest, const void* source, size_t bytes)
memcpy:
    push edi
    push esi
    mov edi, [esp+12]
    mov esi, [esp+16]
    mov ecx, [esp+20]
    rep movsb
    mov eax, [esp+12]
    pop esi
    pop edi
    o32 ret
