// The key feeder of LAUNCH.COM: while the program under test runs, the BIOS
// keyboard service (int 16h) gives it the keys of the key script instead of
// the keyboard's, and the DOS services (int 21h) raise a Ctrl-Break or a
// critical error where the script says.
//
// KEYS.BIN: a header of 8 words, then the script, all little-endian words.
//   header: "KS"; the watchdog's limit in timer ticks; the attribute to put
//   under the cursor before the run (FFFFh: none); the display mode to set
//   before the run (FFFFh: none); the handles to leave open for the program
//   (launch.S); the paragraphs of memory to leave free for the program's
//   first request of memory (0: all there is; below); flags (1: the
//   standard error to X:\STDERR.TXT, launch.S); one word zero.
//   script, in order:
//   - a key: the word that int 16h gives for it (scan code in the high byte,
//     character in the low byte), for example 1C0Dh for Enter and 3B00h for
//     F1. The high byte is never FFh.
//   - FF01h: Ctrl-Break pressed while the program waits for this key. As
//     the BIOS keyboard interrupt does, the feeder calls int 1Bh, and the
//     key read gives the empty key 0000h.
//   - FF02h n: a Ctrl-Break at the n-th file open (int 21h 3Dh) from here on,
//     raised before DOS opens the file (a break during the file work).
//   - FF03h f n e: a critical error at the n-th call of the DOS service f
//     (3Ch create, 3Dh open, 3Fh read, 40h write) from here on, with the
//     critical-error number e, raised as DOS raises one for a disk: the
//     program's int 24h handler is called, its answer (AL) is recorded, and
//     the service fails with the carry flag and the code 83 ("fail on
//     int 24h") without being carried out.
//   - FF04h f n: a Ctrl-C that DOS sees at the n-th call of the service f
//     (02h character output among them) from here on: as DOS does, the
//     feeder calls int 23h before it carries the call out, and carries it
//     out when the handler returns with iret.
//   - FF05h f n: a divide error at the n-th call of the service f from here
//     on, in the feeder's own code before the call is carried out, as a
//     resident program that divides by zero while the program under test
//     calls DOS; the launcher's own int 00h handler (launch.S) is the one
//     that must get it.
// Every call of int 21h that the program makes is counted (RESULT.BIN).
// At the program's first request of memory (48h) with header word 5 set,
// the feeder first takes as much of DOS's largest free block, for the
// program (whose end gives it back), as leaves that many paragraphs free in
// it: a machine with less memory, met at the moment the program asks.
// Commands (FF02h, FF03h, FF04h, FF05h) take effect when the key in front of them has been
// read, or at the start when they stand first. A key read behind the last
// key ends the program (the run has waited for a key that nobody types).
// A key test (int 16h 01h or 11h) shows the next key without taking it, and
// no key when the next entry is a Ctrl-Break or the script has ended.
    .code16
    .text
    .globl hookKeyboard, unhookKeyboard, runCommands, memoryLeft

hookKeyboard:
    mov     $0x16, %al
    mov     $keyboardService, %dx
    mov     $old16, %bx
    call    hook
    mov     $0x21, %al
    mov     $dosService, %dx
    mov     $old21, %bx
    jmp     hook

unhookKeyboard:
    mov     $0x16, %al
    mov     $old16, %bx
    call    unhook
    mov     $0x21, %al
    mov     $old21, %bx
    jmp     unhook

// AL: interrupt, DX: the new handler, BX: where the old vector is kept.
    .globl hook, unhook
hook:
    push    %ax
    push    %bx
    mov     $0x35, %ah
    int     $0x21
    mov     %bx, %si
    pop     %bx
    mov     %si, (%bx)
    mov     %es, 2(%bx)
    push    %cs
    pop     %es
    pop     %ax
    mov     $0x25, %ah
    int     $0x21
    ret

// AL: interrupt, BX: where the old vector is kept.
unhook:
    push    %ds
    mov     (%bx), %dx
    mov     2(%bx), %ds
    mov     $0x25, %ah
    int     $0x21
    pop     %ds
    ret

// Carries out the commands that stand at the script's position.
runCommands:
    push    %ax
    push    %si
1:  mov     %cs:scriptPos, %si
    cmp     %cs:scriptEnd, %si
    jae     9f
    mov     %cs:(%si), %ax
    cmp     $0xff02, %ax
    jne     2f
    mov     %cs:2(%si), %ax
    mov     %ax, %cs:openCountdown
    addw    $4, %cs:scriptPos
    jmp     1b
2:  cmp     $0xff05, %ax
    jne     4f
    mov     %cs:2(%si), %ax
    mov     %al, %cs:divideService
    mov     %cs:4(%si), %ax
    mov     %ax, %cs:divideCountdown
    addw    $6, %cs:scriptPos
    jmp     1b
4:  cmp     $0xff04, %ax
    jne     3f
    mov     %cs:2(%si), %ax
    mov     %al, %cs:interruptService
    mov     %cs:4(%si), %ax
    mov     %ax, %cs:interruptCountdown
    addw    $6, %cs:scriptPos
    jmp     1b
3:  cmp     $0xff03, %ax
    jne     9f
    mov     %cs:2(%si), %ax
    mov     %al, %cs:faultService
    mov     %cs:4(%si), %ax
    mov     %ax, %cs:faultCountdown
    mov     %cs:6(%si), %ax
    mov     %ax, %cs:faultNumber
    addw    $8, %cs:scriptPos
    jmp     1b
9:  pop     %si
    pop     %ax
    ret

keyboardService:
    cmpb    $0, %cs:childRunning
    je      chain16
    cmp     $0x00, %ah
    je      readKey
    cmp     $0x10, %ah
    je      readKey
    cmp     $0x01, %ah
    je      testKey
    cmp     $0x11, %ah
    je      testKey
chain16:
    ljmp    *%cs:old16

readKey:
    sti
    push    %si
    mov     %cs:scriptPos, %si
    cmp     %cs:scriptEnd, %si
    jae     keysRanOut
    mov     %cs:(%si), %ax
    addw    $2, %cs:scriptPos
    cmp     $0xff01, %ax
    jne     1f
    incw    %cs:result + 12
    int     $0x1b
    xor     %ax, %ax
1:  call    runCommands
    pop     %si
    iret

keysRanOut:
    orw     $2, %cs:result + 4
    movb    $0, %cs:childRunning
    mov     $0x4cfd, %ax
    int     $0x21

testKey:
    sti
    push    %si
    push    %bx
    mov     %cs:scriptPos, %si
    cmp     %cs:scriptEnd, %si
    jae     1f
    mov     %cs:(%si), %ax
    cmp     $0xff01, %ax
    je      1f
    mov     $1, %bx
    test    %bx, %bx  # ZF clear: a key is waiting
    pop     %bx
    pop     %si
    lret    $2
1:  xor     %bx, %bx  # ZF set: no key
    pop     %bx
    pop     %si
    lret    $2

dosService:
    cmpb    $0, %cs:childRunning
    je      chain21
    addw    $1, %cs:result + 26
    adcw    $0, %cs:result + 28
    cmp     $0x4c, %ah
    jne     5f
    call    measureStack
5:  cmp     $0x48, %ah
    jne     6f
    cmpw    $0, %cs:memoryLeft
    je      6f
    call    squeezeMemory
6:
    cmpw    $0, %cs:divideCountdown
    je      0f
    cmp     %cs:divideService, %ah
    jne     0f
    decw    %cs:divideCountdown
    jnz     0f
    push    %ax
    push    %bx
    xor     %bl, %bl
    div     %bl  # two bytes: the launcher's handler steps over them
    pop     %bx
    pop     %ax
0:  cmp     $0x3d, %ah
    jne     1f
    cmpw    $0, %cs:openCountdown
    je      1f
    decw    %cs:openCountdown
    jnz     1f
    incw    %cs:result + 12
    int     $0x1b
1:  cmpw    $0, %cs:interruptCountdown
    je      2f
    cmp     %cs:interruptService, %ah
    jne     2f
    decw    %cs:interruptCountdown
    jnz     2f
    orw     $64, %cs:result + 4
    push    %ax
    int     $0x23
    pop     %ax
2:  cmpw    $0, %cs:faultCountdown
    je      chain21
    cmp     %cs:faultService, %ah
    jne     chain21
    decw    %cs:faultCountdown
    jz      criticalError
chain21:
    ljmp    *%cs:old21

// At the program's end (4Ch): the stack's deepest point. The program fills
// its stack from the BSS's end up to just below SP with 5Ah at its start;
// the first run of 256 or more such bytes in its stack segment is what the
// stack never reached, and the byte behind it is the deepest it went, as
// the program's own calls, the BIOS, DOS and the interrupt handlers that
// ran on it wrote it. 0 when no such run stands.
measureStack:
    push    %ax
    push    %cx
    push    %di
    push    %es
    mov     %ss, %ax
    mov     %ax, %es
    xor     %di, %di
    xor     %cx, %cx
1:  cmpb    $0x5a, %es:(%di)
    jne     2f
    inc     %cx
    jnz     3f
    dec     %cx
    jmp     3f
2:  cmp     $256, %cx
    jae     4f
    xor     %cx, %cx
3:  inc     %di
    jnz     1b
4:  mov     %di, %cs:result + 30
    pop     %es
    pop     %di
    pop     %cx
    pop     %ax
    ret

// Leaves memoryLeft paragraphs free in DOS's largest block: a block of the
// rest is taken first (its own arena header takes one paragraph more), in
// the program's name. Once.
squeezeMemory:
    push    %ax
    push    %bx
    mov     $0x48, %ah
    mov     $0xffff, %bx
    pushf
    lcall   *%cs:old21
    sub     %cs:memoryLeft, %bx
    jbe     1f
    dec     %bx
    jz      1f
    mov     $0x48, %ah
    pushf
    lcall   *%cs:old21
1:  movw    $0, %cs:memoryLeft
    pop     %bx
    pop     %ax
    ret

// As DOS does for a disk fault on drive C: AH tells a disk error in the data
// area, for writing when the service writes, with fail, retry and ignore
// allowed; AL the drive; DI the critical-error number; BP:SI the device
// header of the drive's block device.
criticalError:
    push    %bx
    push    %cx
    push    %dx
    push    %si
    push    %di
    push    %bp
    push    %ds
    push    %es
    mov     %ah, %bl
    mov     $0x3e, %ah
    cmp     $0x3c, %bl
    je      1f
    cmp     $0x40, %bl
    jne     2f
1:  or      $1, %ah
2:  mov     $2, %al
    mov     %cs:faultNumber, %di
    push    %cs
    pop     %bp
    mov     $deviceHeader, %si
    orw     $32, %cs:result + 4
    int     $0x24
    xor     %ah, %ah
    mov     %ax, %cs:result + 10
    pop     %es
    pop     %ds
    pop     %bp
    pop     %di
    pop     %si
    pop     %dx
    pop     %cx
    pop     %bx
    mov     $83, %ax
    sti
    stc
    lret    $2

    .section .rodata
    .balign 2
// A block device's header: no next device, attribute 0, no routines, one unit.
deviceHeader:
    .word   0xffff, 0xffff, 0x0000, 0, 0
    .byte   1
    .skip   7

    .bss
    .balign 2
old16:          .skip 4
old21:          .skip 4
openCountdown:  .skip 2
faultCountdown: .skip 2
faultNumber:    .skip 2
interruptCountdown: .skip 2
faultService:   .skip 1
interruptService: .skip 1
divideService:  .skip 1
    .balign 2
divideCountdown: .skip 2
memoryLeft:     .skip 2
