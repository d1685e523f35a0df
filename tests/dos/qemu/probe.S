# A small .COM program for the boot stub's own test. It takes the Ctrl-Break
# notice (int 1Bh) from the BIOS through DOS's set-vector call, says on
# standard output that it waits and writes its PSP there too, shows "probe
# ready" on row 24 from column 25, and waits for a key with the processor
# halted:
# - Ctrl-Break: the vector is put back and the program ends with status 255;
# - any other key: the vector is put back and the status is the key's
#   character code (the BIOS's empty entry for Ctrl-Break is skipped).
# Assembled with
# --defsym DOS_BREAK=1    it leaves Ctrl-Break to DOS instead: it hooks
#                         nothing and asks DOS for a vector at every wake-up,
#                         which is where DOS acts on a Ctrl-Break it noticed;
# --defsym KEYBOARD_BREAK=1
#                         it also hooks the keyboard interrupt (int 09h),
#                         reads each byte from port 60h before the BIOS does,
#                         and takes Ctrl held with the Break key's first
#                         codes (E0 46) for Ctrl-Break at once.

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
.ifdef KEYBOARD_BREAK
        mov ax, 0x3509
        int 0x21
        mov [old_09], bx
        mov [old_09 + 2], es
        mov ax, 0x2509
        mov dx, offset on_keyboard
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
        push ds
.ifdef KEYBOARD_BREAK
        mov ax, 0x2509
        lds dx, [old_09]
        int 0x21
        pop ds
        push ds
.endif
.ifndef DOS_BREAK
        mov ax, 0x251B
        lds dx, [old_1b]
        int 0x21
.endif
        pop ds
        ret

on_break:
        mov byte ptr cs:[break_flag], 1
        iret

.ifdef KEYBOARD_BREAK
on_keyboard:
        push ax
        push bx
        push ds
        in al, 0x60
        cmp al, 0x46
        jne 1f
        cmp byte ptr cs:[last_byte], 0xE0
        jne 1f
        mov bx, 0x40
        mov ds, bx
        test byte ptr [0x17], 0x04      # Ctrl held
        jz 1f
        mov byte ptr cs:[break_flag], 1
1:      mov cs:[last_byte], al
        pop ds
        pop bx
        pop ax
        jmp dword ptr cs:[old_09]
last_byte:
        .byte 0
old_09:
        .word 0, 0
.endif

waiting:
        .ascii "probe: waiting for a key\r\n"
waiting_end:
ready:
        .asciz "probe ready"
old_1b:
        .word 0, 0
break_flag:
        .byte 0
