// LAUNCH.COM: runs one DOS program under test and records what the host
// needs to check the run.
//
//   X:\LAUNCH.COM X:\KAVRID.EXE > X:\STDOUT.TXT
//
// Its own files are on drive X:, beside the program. Before the run it reads
// the key script X:\KEYS.BIN (its form is in keys.S), sets the display mode
// and the attribute under the cursor when the script asks for them, and
// hooks the keyboard service (int 16h, keys.S), the DOS services (int 21h,
// keys.S) and the timer (int 08h, watchdog.S). It starts the program with the DOS service 4B00h and
// the rest of its own command tail behind the program's name; the program inherits the standard handles, so its
// standard output goes where the launcher's goes. After the program has
// ended (by itself, because it waited for a key behind the script's last one,
// or because the watchdog ended it) the launcher takes the hooks back and
// writes X:\RESULT.BIN:
//
//   offset  size  content
//   0       2     "KR"
//   2       2     the program's exit code (low byte) and termination type
//                 (high byte) from int 21h 4Dh; the DOS error code when
//                 the start failed
//   4       2     flags: 1 the watchdog ended the run, 2 the program waited
//                 for a key behind the script, 4 the start failed, 8 the
//                 program left int 00h hooked, 16 it left int 1Bh hooked,
//                 32 a critical error was raised, 64 a Ctrl-C was raised
//                 through int 23h, 128 a divide error of the stand-in
//                 resident program (keys.S) reached the launcher's own
//                 int 00h handler, 256 a Ctrl-C raised through int 23h
//                 reached the launcher's own int 23h handler (the one that
//                 was there before the program's, DOS's to the program)
//   6       2     words of the key script taken (keys, breaks, commands)
//   8       2     words of the key script in all
//   10      2     the answer of the program's int 24h handler to the
//                 critical error (AL), FFFFh when none was raised
//   12      2     Ctrl-Breaks raised (int 1Bh calls)
//   14      1     the display mode (BIOS data area 0040:0049)
//   15      1     the display page (0040:0062)
//   16      2     columns (0040:004A)
//   18      2     rows (0040:0084 plus 1; 25 when the BIOS keeps none)
//   20      2     the cursor in the BIOS data area (0040:0050: column in the
//                 low byte, row in the high byte, both from 0)
//   22      2     the cursor in the CRT controller (registers 14 and 15: the
//                 cell's number from 0)
//   24      2     the segment of the video memory read (B800h or B000h)
//   26      4     the program's calls of int 21h (a 32-bit count)
//   30      2     the lowest offset of the program's stack segment that
//                 the stack reached, as measured at its int 21h 4Ch (keys.S);
//                 0 when the program did not end by 4Ch
//   32            the cells of page 0, columns times rows words, row by row:
//                 the character in the low byte, the attribute in the high
//                 byte
    .code16
    .set scriptHeader, 16
    .set scriptSize, 0x4000

    .section .text.start, "ax"
    .globl _start
_start:
    cld
    // Keep 64 KB for the launcher (code, key script and stack at the end of
    // the segment); the program under test gets the rest of memory.
    mov     $0x4a, %ah
    mov     $0x1000, %bx
    int     $0x21
    mov     $bss_start, %di
    mov     $bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    movw    $0xffff, result + 10

    call    takeProgramName
    call    readChildTail
    call    readChildEnvironment
    call    readScript
    jc      fail
    call    prepareScreen
    call    openHandles
    call    redirectStandardError
    mov     script + 10, %ax
    mov     %ax, memoryLeft

    // The launcher's own divide-error handler stands for the one that was
    // there before the program: it notes a fault and steps over the
    // dividing instruction (two bytes, as the stand-in resident's is).
    mov     $0x00, %al
    mov     $divideFault, %dx
    mov     $old00, %bx
    call    hook

    // The launcher's own Ctrl-C handler stands for DOS's: it notes a Ctrl-C
    // that reaches it, where the program's own handler should have taken
    // it, and returns.
    mov     $0x23, %al
    mov     $previousCtrlC, %dx
    mov     $old23, %bx
    call    hook

    // The handlers that the program must give back.
    mov     $0x00, %al
    call    getVector
    mov     %bx, vector00
    mov     %es, vector00 + 2
    mov     $0x1b, %al
    call    getVector
    mov     %bx, vector1b
    mov     %es, vector1b + 2
    push    %cs
    pop     %es

    call    hookKeyboard
    call    hookTimer

    // Start the program. DOS keeps no registers across 4B00h.
    mov     childEnvironment, %ax
    mov     %ax, execBlock
    movw    $childTail, execBlock + 2
    mov     %cs, execBlock + 4
    movw    $0x5c, execBlock + 6
    mov     %cs, execBlock + 8
    movw    $0x6c, execBlock + 10
    mov     %cs, execBlock + 12
    mov     %sp, savedSp
    movb    $1, childRunning
    mov     $programName, %dx
    mov     $execBlock, %bx
    mov     $0x4b00, %ax
    int     $0x21
    cli
    mov     %cs:savedSp, %sp
    push    %cs
    pop     %ss
    sti
    push    %cs
    pop     %ds
    push    %cs
    pop     %es
    cld
    movb    $0, childRunning
    jnc     1f
    mov     %ax, result + 2
    orw     $4, result + 4
    jmp     2f
1:  mov     $0x4d, %ah
    int     $0x21
    mov     %ax, result + 2
2:  call    unhookTimer
    call    unhookKeyboard

    mov     $0x00, %al
    call    getVector
    cmp     vector00, %bx
    jne     3f
    mov     %es, %ax
    cmp     vector00 + 2, %ax
    je      4f
3:  orw     $8, result + 4
4:  mov     $0x1b, %al
    call    getVector
    cmp     vector1b, %bx
    jne     5f
    mov     %es, %ax
    cmp     vector1b + 2, %ax
    je      6f
5:  orw     $16, result + 4
6:  push    %cs
    pop     %es

    call    fillScriptCounts
    call    writeResult
    mov     $0x23, %al
    mov     $old23, %bx
    call    unhook
    mov     $0x00, %al
    mov     $old00, %bx
    call    unhook
    mov     $0x4c00, %ax
    int     $0x21
fail:
    mov     $0x4c01, %ax
    int     $0x21

// The program's name, the first word of the command tail, as a NUL-ended
// name in programName; what follows it (from the blank behind the name up to
// the CR) becomes the program's own command tail, childTail.
takeProgramName:
    mov     $0x81, %si
    mov     $programName, %di
    mov     $programName + 79, %bx
1:  lodsb
    cmp     $' ', %al
    je      1b
2:  cmp     $' ', %al
    jbe     3f
    cmp     %bx, %di
    jae     3f
    stosb
    lodsb
    jmp     2b
3:  movb    $0, (%di)
    // The rest of the tail, the blank in front of it included.
    dec     %si
    mov     $childTail + 1, %di
    xor     %cx, %cx
    mov     0x80, %bl
    xor     %bh, %bh
    add     $0x81, %bx
4:  cmp     %bx, %si
    jae     5f
    lodsb
    cmp     $13, %al
    je      5f
    stosb
    inc     %cx
    jmp     4b
5:  mov     %cl, childTail
    movb    $13, (%di)
    ret

// X:\TAIL.BIN, when it is there, in place of the program's command tail:
// the bytes of the PSP's tail as they are to stand (the length byte, then
// up to 127 bytes), so that a test can give a tail that no command line of
// the launcher's own could carry.
readChildTail:
    mov     $tailName, %dx
    mov     $childTail, %di
    mov     $128, %cx
    jmp     readWhole

// X:\ENV.BIN, when it is there, as the program's environment (its strings,
// each NUL-ended, and an empty one); otherwise the program inherits the
// launcher's. childEnvironment: its segment, or 0.
readChildEnvironment:
    mov     $envName, %dx
    mov     $environmentBlock, %di
    mov     $environmentSize, %cx
    call    readWhole
    jc      1f
    mov     $environmentBlock, %ax
    shr     $4, %ax
    mov     %cs, %bx
    add     %bx, %ax
    mov     %ax, childEnvironment
1:  ret

// Reads the file named at DX into DI, at most CX bytes. Carry set when it
// cannot be opened.
readWhole:
    push    %cx
    mov     $0x3d00, %ax
    int     $0x21
    pop     %cx
    jc      9f
    mov     %ax, %bx
    mov     %di, %dx
    mov     $0x3f, %ah
    int     $0x21
    mov     $0x3e, %ah
    int     $0x21
    clc
9:  ret

// KEYS.BIN into the script buffer. Carry set when it cannot be read.
readScript:
    mov     $0x3d00, %ax
    mov     $keysName, %dx
    int     $0x21
    jc      9f
    mov     %ax, %bx
    mov     $0x3f, %ah
    mov     $scriptSize, %cx
    mov     $script, %dx
    int     $0x21
    jc      9f
    push    %ax
    mov     $0x3e, %ah
    int     $0x21
    pop     %ax
    cmp     $scriptHeader, %ax
    jb      8f
    cmpw    $0x534b, script
    jne     8f
    add     $script, %ax
    and     $0xfffe, %ax
    mov     %ax, scriptEnd
    movw    $script + scriptHeader, scriptPos
    mov     script + 2, %ax
    mov     %ax, ticksLeft
    call    runCommands
    clc
    ret
8:  stc
9:  ret

// The display mode and the attribute under the cursor that the script asks
// for (FFFFh: leave as it is).
prepareScreen:
    mov     script + 6, %ax
    cmp     $0xffff, %ax
    je      1f
    xor     %ah, %ah
    int     $0x10
1:  mov     script + 4, %bx
    cmp     $0xffff, %bx
    je      2f
    push    %bx
    mov     $0x0f, %ah
    int     $0x10  # BH: the active page
    mov     $0x08, %ah
    int     $0x10  # AL: the character under the cursor
    pop     %cx
    mov     %cl, %bl
    mov     $1, %cx
    mov     $0x09, %ah
    int     $0x10
2:  ret

// The handles that the script asks to leave open for the program (header
// word 4): X:\KEYS.BIN opened that many times, inherited by the program.
openHandles:
    mov     script + 8, %cx
    jcxz    2f
1:  push    %cx
    mov     $0x3d00, %ax
    mov     $keysName, %dx
    int     $0x21
    pop     %cx
    loop    1b
2:  ret

// The standard error into X:\STDERR.TXT when the script asks for it
// (header word 6, bit 0): the file's handle forced onto handle 2, which the
// program inherits.
redirectStandardError:
    testw   $1, script + 12
    jz      1f
    mov     $0x3c00, %ax
    xor     %cx, %cx
    mov     $stderrName, %dx
    int     $0x21
    jc      1f
    mov     %ax, %bx
    mov     $2, %cx
    mov     $0x46, %ah
    int     $0x21
    mov     $0x3e, %ah
    int     $0x21
1:  ret

previousCtrlC:
    orw     $256, %cs:result + 4
    iret

divideFault:
    push    %bp
    mov     %sp, %bp
    addw    $2, 2(%bp)
    orw     $128, %cs:result + 4
    pop     %bp
    iret

// AL: the interrupt number. Gives ES:BX.
getVector:
    mov     $0x35, %ah
    int     $0x21
    ret

// How much of the script the program took.
fillScriptCounts:
    mov     scriptPos, %ax
    sub     $script + scriptHeader, %ax
    shr     $1, %ax
    mov     %ax, result + 6
    mov     scriptEnd, %ax
    sub     $script + scriptHeader, %ax
    shr     $1, %ax
    mov     %ax, result + 8
    ret

writeResult:
    movw    $0x524b, result
    push    %ds
    mov     $0x40, %ax
    mov     %ax, %ds
    mov     0x49, %al
    mov     0x62, %ah
    mov     0x4a, %bx
    mov     0x84, %cl
    mov     0x50, %dx
    mov     0x63, %si
    pop     %ds
    mov     %ax, result + 14
    mov     %bx, result + 16
    xor     %ch, %ch
    inc     %cx
    cmp     $1, %cx
    ja      1f
    mov     $25, %cx
1:  mov     %cx, result + 18
    mov     %dx, result + 20
    // The cursor in the CRT controller.
    mov     %si, %dx
    mov     $0x0e, %al
    out     %al, %dx
    inc     %dx
    in      %dx, %al
    mov     %al, %ah
    dec     %dx
    mov     $0x0f, %al
    out     %al, %dx
    inc     %dx
    in      %dx, %al
    mov     %ax, result + 22
    mov     $0xb800, %ax
    cmpb    $7, result + 14
    jne     2f
    mov     $0xb000, %ax
2:  mov     %ax, result + 24

    mov     $0x3c00, %ax
    xor     %cx, %cx
    mov     $resultName, %dx
    int     $0x21
    jc      9f
    mov     %ax, %bx
    mov     $0x40, %ah
    mov     $32, %cx
    mov     $result, %dx
    int     $0x21
    // The cells, straight from the video memory.
    mov     result + 16, %ax
    mulw    result + 18
    shl     $1, %ax
    mov     %ax, %cx
    mov     result + 24, %ax
    push    %ds
    mov     %ax, %ds
    xor     %dx, %dx
    mov     $0x40, %ah
    int     $0x21
    pop     %ds
    mov     $0x3e, %ah
    int     $0x21
9:  ret

    .section .rodata
keysName:   .asciz "X:\\KEYS.BIN"
resultName: .asciz "X:\\RESULT.BIN"
stderrName: .asciz "X:\\STDERR.TXT"
tailName:   .asciz "X:\\TAIL.BIN"
envName:    .asciz "X:\\ENV.BIN"

    .bss
    .globl result, scriptPos, scriptEnd, childRunning, ticksLeft
result:       .skip 32
vector00:     .skip 4
old00:        .skip 4
old23:        .skip 4
vector1b:     .skip 4
savedSp:      .skip 2
execBlock:    .skip 14
programName:  .skip 80
childTail:    .skip 130
childRunning: .skip 1
    .balign 2
childEnvironment: .skip 2
    .set environmentSize, 1024
    .balign 16
environmentBlock: .skip environmentSize
    .balign 2
ticksLeft:    .skip 2
scriptPos:    .skip 2
scriptEnd:    .skip 2
    .globl script
script:       .skip scriptSize
