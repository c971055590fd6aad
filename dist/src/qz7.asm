; QZ7.COM - the KORMELDAVINTE program of the sample distribution.
; A DOS .COM program (8086 real mode, loaded at offset 100h) that prints
; a greeting through DOS and ends with exit code 0.
;
; The bytes are written out by the build from qz7.hex beside this file;
; each instruction below carries its encoding, and qz7.hex repeats them
; in the same order. No assembler is needed for the build.
;
; offset  bytes             instruction

        org 100h

start:
        jmp short main    ; 100  EB 31          jump over the text: 133h - 102h = 31h

greeting:                 ; 102  49 bytes: the text, CR LF and the "$" that ends it for AH=09h
        db "KORMELDAVINTE ist installiert. Viel Vergn", 81h, "gen!"
                          ;      4B 4F 52 4D 45 4C 44 41 56 49 4E 54 45 20
                          ;      69 73 74 20 69 6E 73 74 61 6C 6C 69 65 72
                          ;      74 2E 20 56 69 65 6C 20 56 65 72 67 6E 81
                          ;      67 65 6E 21          (81h is the u umlaut in code page 437)
        db 0Dh, 0Ah, "$"  ; 130  0D 0A 24

main:
        mov ah, 09h       ; 133  B4 09          DOS: write the "$"-terminated string at DS:DX
        mov dx, greeting  ; 135  BA 02 01       DX = 0102h (DS = CS in a .COM program)
        int 21h           ; 138  CD 21
        mov ax, 4C00h     ; 13A  B8 00 4C       DOS: end the program, AL = exit code 0
        int 21h           ; 13D  CD 21
                          ; 13F  end: 63 bytes in all
