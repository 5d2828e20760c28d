// The watchdog of LAUNCH.COM: the timer interrupt (int 08h, 18.2 times a
// second) counts down the limit that the key script sets, and when it runs
// out while the program under test runs, ends the program, so that a hung
// run still gives its screen and its flags (1) to the host.
    .code16
    .text
    .globl hookTimer, unhookTimer

hookTimer:
    mov     $0x08, %al
    mov     $timerTick, %dx
    mov     $old08, %bx
    jmp     hook

unhookTimer:
    mov     $0x08, %al
    mov     $old08, %bx
    jmp     unhook

timerTick:
    pushf
    lcall   *%cs:old08  # the BIOS tick, which also ends the interrupt
    cmpb    $0, %cs:childRunning
    je      1f
    decw    %cs:ticksLeft
    jnz     1f
    orw     $1, %cs:result + 4
    movb    $0, %cs:childRunning
    sti
    mov     $0x4cfe, %ax
    int     $0x21
1:  iret

    .bss
    .balign 2
old08: .skip 4
