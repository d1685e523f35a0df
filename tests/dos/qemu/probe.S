# A small .COM program for the boot stub's own test. It takes the Ctrl-Break
# notice (int 1Bh) from the BIOS through DOS's set-vector call, says on
# standard output that it waits and writes its PSP there too, shows "probe
# ready" on row 24 from column 25, and waits for a key with the processor
# halted:
# - Ctrl-Break: the vector is put back and the program ends with status 255;
# - any other key: the vector is put back and the status is the key's
#   character code (the BIOS's empty entry for Ctrl-Break is skipped).
# Assembled with --defsym DOS_BREAK=1 it leaves Ctrl-Break to DOS instead: it
# hooks nothing and asks DOS for a vector at every wake-up, which is where
# DOS acts on a Ctrl-Break it noticed.

        .code16
        .intel_syntax noprefix

        .text
        .globl _start
_start:
.ifndef DOS_BREAK
        mov ax, 0x351B
        int 0x21
        mov [old_1b], bx
        mov [old_1b + 2], es
        mov ax, 0x251B
        mov dx, offset on_break
        int 0x21
.endif

        mov ah, 0x40
        mov bx, 1
        mov cx, waiting_end - waiting
        mov dx, offset waiting
        int 0x21
        mov ah, 0x40                    # and its PSP
        mov bx, 1
        mov cx, 0x100
        xor dx, dx
        int 0x21

        mov ax, 0xB800
        mov es, ax
        mov di, (23 * 80 + 24) * 2
        mov si, offset ready
        mov ah, 0x1E
1:      lodsb
        test al, al
        jz wait_key
        stosw
        jmp 1b

wait_key:
        cli
        cmp byte ptr [break_flag], 0
        jne broken
        mov ah, 0x01
        int 0x16
        jnz key
        sti
        hlt                             # no interrupt is lost between sti and hlt
.ifdef DOS_BREAK
        mov ax, 0x351B
        int 0x21
.endif
        jmp wait_key
key:
        sti
        xor ah, ah
        int 0x16
        test ax, ax
        jz wait_key
        push ax
        call restore
        pop ax
        mov ah, 0x4C
        int 0x21
broken:
        sti
        call restore
        mov ax, 0x4CFF
        int 0x21

restore:
.ifdef DOS_BREAK
        ret
.endif
        push ds
        mov ax, 0x251B
        lds dx, [old_1b]
        int 0x21
        pop ds
        ret

on_break:
        mov byte ptr cs:[break_flag], 1
        iret

waiting:
        .ascii "probe: waiting for a key\r\n"
waiting_end:
ready:
        .asciz "probe ready"
old_1b:
        .word 0, 0
break_flag:
        .byte 0
