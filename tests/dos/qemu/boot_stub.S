# A boot disk's first sectors that run one .COM program on the bare PC BIOS
# (qemu's SeaBIOS), with the few DOS services a small full-screen program
# uses, and report how it ended on the first serial port.
#
# The disk: this stub (a whole number of sectors, the first one the boot
# sector), then the .COM, then zeros up to COM_SECTORS sectors after the stub.
#
# What the program finds, as under DOS:
# - a PSP at PROGRAM_SEGMENT:0000 (int 20h at offset 0, the top of memory at
#   offset 2, the vectors of int 22h, 23h and 24h at 0Ah, an empty command
#   tail at 80h), the program at PROGRAM_SEGMENT:0100 with CS = DS = ES = SS
#   and SP = FFFEh over a zero word, so that a near return reaches int 20h;
# - int 21h: AH=25h set vector, AH=35h get vector, AH=40h write to a handle
#   (1 and 2: standard output and error, which go to the serial port as if
#   redirected to a file), AH=4Ch end with a status. Any other function ends
#   the run with a report naming it;
# - int 20h, an end with status 0;
# - int 23h, DOS's default Ctrl-C handler, which ends the program;
# - int 1Bh, DOS's own Ctrl-Break notice: it only sets a flag, and every
#   int 21h call that finds the flag set echoes "^C" and a line end through
#   the BIOS teletype and raises int 23h, as DOS does with BREAK ON. A program
#   that keeps Ctrl-Break to itself never meets either;
# - int 2Fh AX=1680h, the release of the time slice: the processor halts
#   until the next interrupt, and AL=0 says that the call is supported;
# - an 80 x 25 colour text screen (mode 3) filled with a pattern of printable
#   characters in grey on blue, with the cursor on row 12, column 40 (counted
#   from 1), whose cell alone blinks.
#
# The report, text lines on COM1 (115200 8N1), every dump in hexadecimal:
#   lab6-stub start
#   before                         the state the program starts from:
#   cursor RRCC                    the cursor's row and column, from 0
#   mode MMCCPP                    video mode, columns and active page
#   breakflag BB                   the BIOS data area's Ctrl-Break byte (0471h)
#   ivt <1024 bytes>               the interrupt vector table
#   screen <4000 bytes>            the active page of the text buffer
#   out <bytes>                    one line for each write to handle 1 or 2
#   end KIND SS                    exit (AH=4Ch), int20, int23 (DOS's default
#                                  Ctrl-C end) or int21-AH (a function that
#                                  is not served), with the status SS
#   after                          the same state at the end, before anything
#   cursor … screen …              is put back
#   later                          half a second later, DOS at its prompt:
#   dosbreak BB                    01 if DOS noticed a Ctrl-Break since
#   breakflag BB                   the end, and the BIOS's break byte
#   lab6-stub done
# and then qemu's isa-debug-exit device (port F4h) ends qemu.

        .code16
        .intel_syntax noprefix

        .set PROGRAM_SEGMENT, 0x1000
        .set COM_SECTORS, 127           # 65024 bytes: a .COM's whole segment
        .set SERIAL, 0x3F8
        .set DEBUG_EXIT, 0xF4
        .set START_ROW, 11
        .set START_COLUMN, 39
        .set PATTERN_ATTRIBUTE, 0x17    # grey on blue
        .set CURSOR_ATTRIBUTE, 0x97     # the same, blinking

        .text
        .globl _start
_start:
        cli
        xor ax, ax
        mov ds, ax
        mov es, ax
        mov ss, ax
        mov sp, 0x7C00
        sti
        cld
        ljmp 0, offset boot             # CS:IP = 0000:7Cxx, whatever the BIOS used
boot:
        mov [boot_drive], dl
        mov si, offset stub_packet
        mov ah, 0x42
        int 0x13
        jc disk_failed
        jmp main

disk_failed:
        mov si, offset disk_message
1:      mov al, [si]
        test al, al
        jz 2f
        mov ah, 0x0E
        xor bx, bx
        int 0x10
        inc si
        jmp 1b
2:      cli
        hlt
        jmp 2b

disk_message:
        .asciz "lab6-stub: disk read failed"

        # int 13h AH=42h disk address packets
stub_packet:
        .byte 16, 0
        .word (stub_end - _start) / 512 - 1
        .word 0x7E00, 0
        .quad 1
program_packet:
        .byte 16, 0
        .word COM_SECTORS
        .word 0x0100, PROGRAM_SEGMENT
        .quad (stub_end - _start) / 512

boot_drive:
        .byte 0

        .org 510
        .word 0xAA55

# --- Past the boot sector -------------------------------------------------

main:
        call serial_open
        mov si, offset start_line
        call serial_text

        mov si, offset program_packet
        mov dl, [boot_drive]
        mov ah, 0x42
        int 0x13
        jc disk_failed

        # The DOS services.
        cli
        mov ax, [0x2F * 4]
        mov [old_2f], ax
        mov ax, [0x2F * 4 + 2]
        mov [old_2f + 2], ax
        mov word ptr [0x1B * 4], offset dos_int_1b
        mov word ptr [0x1B * 4 + 2], 0
        mov word ptr [0x20 * 4], offset dos_int_20
        mov word ptr [0x20 * 4 + 2], 0
        mov word ptr [0x21 * 4], offset dos_int_21
        mov word ptr [0x21 * 4 + 2], 0
        mov word ptr [0x22 * 4], offset dos_int_22
        mov word ptr [0x22 * 4 + 2], 0
        mov word ptr [0x23 * 4], offset dos_int_23
        mov word ptr [0x23 * 4 + 2], 0
        mov word ptr [0x24 * 4], offset dos_int_24
        mov word ptr [0x24 * 4 + 2], 0
        mov word ptr [0x2F * 4], offset dos_int_2f
        mov word ptr [0x2F * 4 + 2], 0
        sti

        # The screen the program finds.
        mov ax, 0x0003
        int 0x10
        mov ax, 0xB800
        mov es, ax
        xor di, di
        mov cx, 80 * 25
        mov al, '!'
        mov ah, PATTERN_ATTRIBUTE
1:      stosw
        inc al
        cmp al, 0x7F
        jne 2f
        mov al, '!'
2:      loop 1b
        mov byte ptr es:[(START_ROW * 80 + START_COLUMN) * 2 + 1], CURSOR_ATTRIBUTE
        mov ah, 0x02
        xor bh, bh
        mov dh, START_ROW
        mov dl, START_COLUMN
        int 0x10

        mov si, offset before_line
        call serial_text
        call report_state

        # The PSP.
        mov ax, PROGRAM_SEGMENT
        mov es, ax
        xor di, di
        xor ax, ax
        mov cx, 128
        rep stosw
        mov word ptr es:[0x00], 0x20CD  # int 20h
        int 0x12                        # conventional memory in KB
        shl ax, 6                       # in paragraphs
        mov es:[0x02], ax
        mov si, 0x22 * 4                # the vectors of int 22h, 23h and 24h
        mov di, 0x0A
        mov cx, 6
        rep movsw
        mov word ptr es:[0x80], 0x0D00  # an empty command tail
        mov word ptr es:[0xFFFE], 0

        # The program, as DOS starts a .COM.
        cli
        mov ax, PROGRAM_SEGMENT
        mov ss, ax
        mov sp, 0xFFFE
        mov ds, ax
        mov es, ax
        sti
        push ax
        push 0x0100
        xor ax, ax
        xor bx, bx
        mov cx, 0x00FF
        mov dx, ds
        mov si, 0x0100
        mov di, 0xFFFE
        xor bp, bp
        retf

# --- DOS ------------------------------------------------------------------

dos_int_1b:
        mov byte ptr cs:[dos_break], 1
        iret

        # Every int 21h call first acts on a Ctrl-Break that DOS noticed.
dos_int_21:
        sti
        cld
        cmp byte ptr cs:[dos_break], 0
        je 1f
        mov byte ptr cs:[dos_break], 0
        push ax
        push bx
        mov ah, 0x0F
        int 0x10                        # BH = the active page
        mov ax, 0x0E00 + '^'
        int 0x10
        mov al, 'C'
        int 0x10
        mov al, 13
        int 0x10
        mov al, 10
        int 0x10
        pop bx
        pop ax
        int 0x23
1:      cmp ah, 0x25
        je set_vector
        cmp ah, 0x35
        je get_vector
        cmp ah, 0x40
        je write_handle
        cmp ah, 0x4C
        je exit_program
        mov bl, ah
        push cs
        pop ds
        mov si, offset kind_int21
        call serial_text
        mov al, bl
        call serial_hex
        xor al, al
        jmp finish

set_vector:                             # AL: vector, DS:DX: handler
        push es
        push bx
        xor bx, bx
        mov es, bx
        mov bl, al
        shl bx, 2
        cli
        mov es:[bx], dx
        mov es:[bx + 2], ds
        sti
        pop bx
        pop es
        iret

get_vector:                             # AL: vector; ES:BX: handler
        xor bx, bx
        mov es, bx
        mov bl, al
        shl bx, 2
        les bx, es:[bx]
        iret

write_handle:                           # BX: handle, CX: count, DS:DX: bytes
        push bp
        mov bp, sp
        cmp bx, 1
        je 1f
        cmp bx, 2
        je 1f
        mov ax, 6                       # invalid handle
        or word ptr [bp + 6], 1         # the caller's carry flag
        pop bp
        iret
1:      push si
        push cx
        push ds
        push ds
        push cs
        pop ds
        mov si, offset out_line
        call serial_text
        pop ds
        mov si, dx
        call serial_dump
        push cs
        pop ds
        mov si, offset line_end
        call serial_text
        pop ds
        pop cx
        pop si
        mov ax, cx
        and word ptr [bp + 6], 0xFFFE
        pop bp
        iret

exit_program:                           # AL: status
        push cs
        pop ds
        mov si, offset kind_exit
        call serial_text
        jmp finish

dos_int_20:
        push cs
        pop ds
        mov si, offset kind_int20
        call serial_text
        xor al, al
        jmp finish

dos_int_22:                             # only named in the PSP
        push cs
        pop ds
        mov si, offset kind_int22
        call serial_text
        xor al, al
        jmp finish

        # DOS's default Ctrl-C handler ends the program.
dos_int_23:
        push cs
        pop ds
        mov si, offset kind_int23
        call serial_text
        mov al, 0xFF
        jmp finish

dos_int_24:                             # critical error: fail the call
        mov al, 3
        iret

dos_int_2f:
        cmp ax, 0x1680
        je 1f
        jmp dword ptr cs:[old_2f]
1:      sti
        hlt
        xor al, al
        iret

        # The end of every run: AL the status; the kind is written already.
finish:
        push cs
        pop ds
        mov ah, al
        mov al, ' '
        call serial_byte
        mov al, ah
        call serial_hex
        mov si, offset after_line
        call serial_text
        call report_state

        # DOS at its prompt again, for half a second: a Ctrl-Break that
        # comes now, after the program's end, is DOS's to notice.
        sti
        mov bx, [0x46C]                 # the timer's ticks, 18.2 a second
1:      hlt
        mov ax, [0x46C]
        sub ax, bx
        cmp ax, 9
        jb 1b
        mov si, offset later_line
        call serial_text
        mov al, [dos_break]
        call serial_hex
        mov si, offset break_line
        call serial_text
        mov al, [0x471]
        call serial_hex
        mov si, offset line_end
        call serial_text

        mov si, offset done_line
        call serial_text
        xor al, al
        out DEBUG_EXIT, al
1:      cli
        hlt
        jmp 1b

# --- The report -----------------------------------------------------------

        # The cursor, the mode, the break byte, the vectors and the screen.
        # DS = 0 on entry; every register but DS is kept.
report_state:
        pusha
        push es
        mov ah, 0x0F
        int 0x10
        push ax
        push bx
        mov si, offset cursor_line
        call serial_text
        mov ah, 0x03
        int 0x10
        mov al, dh
        call serial_hex
        mov al, dl
        call serial_hex
        mov si, offset mode_line
        call serial_text
        pop bx
        pop ax
        push ax
        call serial_hex                 # the mode
        pop ax
        mov al, ah
        call serial_hex                 # the columns
        mov al, bh
        call serial_hex                 # the page
        mov si, offset break_line
        call serial_text
        mov al, [0x471]
        call serial_hex
        mov si, offset ivt_line
        call serial_text
        xor si, si
        mov cx, 1024
        call serial_dump
        mov si, offset screen_line
        call serial_text
        mov si, [0x44E]                 # the active page's offset
        mov ax, 0xB800
        mov ds, ax
        mov cx, 80 * 25 * 2
        call serial_dump
        xor ax, ax
        mov ds, ax
        mov si, offset line_end
        call serial_text
        pop es
        popa
        ret

# --- COM1 -----------------------------------------------------------------

serial_open:
        mov dx, SERIAL + 1
        xor al, al
        out dx, al                      # no interrupts
        mov dx, SERIAL + 3
        mov al, 0x80
        out dx, al                      # the divisor latch
        mov dx, SERIAL
        mov al, 1
        out dx, al                      # 115200 baud
        inc dx
        xor al, al
        out dx, al
        mov dx, SERIAL + 3
        mov al, 0x03
        out dx, al                      # 8 bits, no parity, one stop bit
        ret

        # AL: the byte; every register is kept.
serial_byte:
        push dx
        push ax
        mov dx, SERIAL + 5
1:      in al, dx
        test al, 0x20                   # the transmitter can take a byte
        jz 1b
        pop ax
        mov dx, SERIAL
        out dx, al
        pop dx
        ret

        # DS:SI: a text ended by a zero byte.
serial_text:
        push ax
        push si
1:      lodsb
        test al, al
        jz 2f
        call serial_byte
        jmp 1b
2:      pop si
        pop ax
        ret

        # AL as two hexadecimal digits.
serial_hex:
        push ax
        push bx
        mov bx, offset hex_digits
        mov ah, al
        shr al, 4
        xlat cs:[bx]
        call serial_byte
        mov al, ah
        and al, 0x0F
        xlat cs:[bx]
        call serial_byte
        pop bx
        pop ax
        ret

        # DS:SI, CX bytes, in hexadecimal.
serial_dump:
        push ax
        push cx
        push si
        jcxz 2f
1:      lodsb
        call serial_hex
        loop 1b
2:      pop si
        pop cx
        pop ax
        ret

hex_digits:
        .ascii "0123456789ABCDEF"
start_line:
        .asciz "lab6-stub start\r\n"
before_line:
        .asciz "before\r\n"
after_line:
        .asciz "\r\nafter\r\n"
later_line:
        .asciz "later\r\ndosbreak "
done_line:
        .asciz "lab6-stub done\r\n"
cursor_line:
        .asciz "cursor "
mode_line:
        .asciz "\r\nmode "
break_line:
        .asciz "\r\nbreakflag "
ivt_line:
        .asciz "\r\nivt "
screen_line:
        .asciz "\r\nscreen "
out_line:
        .asciz "out "
line_end:
        .asciz "\r\n"
kind_exit:
        .asciz "end exit"
kind_int20:
        .asciz "end int20"
kind_int22:
        .asciz "end int22"
kind_int23:
        .asciz "end int23"
kind_int21:
        .asciz "end int21-"

old_2f:
        .word 0, 0
dos_break:
        .byte 0

        .balign 512
stub_end:
