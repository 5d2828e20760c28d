// STANDIN.COM: a stand-in for the program under test, for the launcher's
// own tests. Its first key chooses: "h" shows "hung" and loops for ever;
// "k" echoes keys up to Enter, then waits for one more.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    xor     %ah, %ah
    int     $0x16
    cmp     $'h', %al
    jne     2f
    mov     $hung, %si
1:  lodsb
    test    %al, %al
    jz      hang
    mov     $0x0e, %ah
    xor     %bh, %bh
    int     $0x10
    jmp     1b
hang:
    sti
    jmp     hang
2:  xor     %ah, %ah
    int     $0x16
    cmp     $13, %al
    je      3f
    mov     $0x0e, %ah
    xor     %bh, %bh
    int     $0x10
    jmp     2b
3:  xor     %ah, %ah
    int     $0x16
    mov     $0x4c00, %ax
    int     $0x21

    .section .rodata
hung: .asciz "hung"
