; The asset table of a viewer with far assets: where exe.ld put the release
; screen and the module (paragraphs from the start of the load module, that
; is from CS), the module's length, and where the three near assets lie in
; the data segment. kestraline pack finds it by its mark in a built
; KESTRAL.EXE and writes it anew for the assets it packs (docs/pack.md).
bits 16

extern __release_screen_paragraph, __hsc_module_paragraph, __hsc_module_bytes
extern status_bar, end_screen, viewer_font
global far_asset_table

ASSET_TABLE_VERSION equ 1

section .rodata
align 2
far_asset_table:
    db "KESTRALINE ASSET"              ; the mark: 16 bytes
    dw ASSET_TABLE_VERSION
    dw __release_screen_paragraph
    dw __hsc_module_paragraph
    dw __hsc_module_bytes
    dw status_bar                      ; data-segment offsets
    dw end_screen
    dw viewer_font
