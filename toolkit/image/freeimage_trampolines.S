// The FreeImage functions the program calls, each a jump through its slot.
// libfreeimage is not linked: a slot first points at a stub that loads the
// library (zev_freeimage_load, freeimage_library.cpp), which fills every slot
// with the library's own function, and then jumps on to the function it was
// called for with the caller's arguments and stack as they were. From then
// on a call costs one indirect jump.
//
// The names are hidden: nothing outside the program binds to them, so the
// library's calls to its own functions never come back here. Each jump has
// its unwind entry (the return address on top of the stack), so a debugger
// or profiler stopped on one still walks the caller's frames.

    .macro trampoline name
    .text
    .globl \name
    .hidden \name
    .type \name, @function
    .p2align 4
\name:
    .cfi_startproc
    jmp *zev_freeimage_slot_\name(%rip)
    .cfi_endproc
    .size \name, .-\name

    .p2align 4
zev_freeimage_unloaded_\name:
    .cfi_startproc
    lea zev_freeimage_slot_\name(%rip), %r11
    jmp zev_freeimage_load_and_jump
    .cfi_endproc

    .data
zev_freeimage_slot_\name:
    .quad zev_freeimage_unloaded_\name
    .endm

    .data
    .p2align 3
    .globl zev_freeimage_slots
    .hidden zev_freeimage_slots
zev_freeimage_slots:

#define FREEIMAGE_FUNCTION(name) trampoline name
#include "toolkit/image/freeimage_functions.def"
#undef FREEIMAGE_FUNCTION

    .data
    .globl zev_freeimage_slots_end
    .hidden zev_freeimage_slots_end
zev_freeimage_slots_end:

// Entered with r11 pointing at the slot of the function called, the stack as
// the caller left it for that function (8 below a 16-byte boundary). Every
// register that can carry an argument is kept: rdi, rsi, rdx, rcx, r8, r9,
// rax (the vector registers a variadic call uses) and xmm0-xmm7.
    .text
    .p2align 4
    .type zev_freeimage_load_and_jump, @function
zev_freeimage_load_and_jump:
    .cfi_startproc
    push %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    mov %rsp, %rbp
    .cfi_def_cfa_register %rbp
    sub $192, %rsp
    mov %rdi, 0(%rsp)
    mov %rsi, 8(%rsp)
    mov %rdx, 16(%rsp)
    mov %rcx, 24(%rsp)
    mov %r8, 32(%rsp)
    mov %r9, 40(%rsp)
    mov %rax, 48(%rsp)
    mov %r11, 56(%rsp)
    movaps %xmm0, 64(%rsp)
    movaps %xmm1, 80(%rsp)
    movaps %xmm2, 96(%rsp)
    movaps %xmm3, 112(%rsp)
    movaps %xmm4, 128(%rsp)
    movaps %xmm5, 144(%rsp)
    movaps %xmm6, 160(%rsp)
    movaps %xmm7, 176(%rsp)
    call zev_freeimage_load
    mov 0(%rsp), %rdi
    mov 8(%rsp), %rsi
    mov 16(%rsp), %rdx
    mov 24(%rsp), %rcx
    mov 32(%rsp), %r8
    mov 40(%rsp), %r9
    mov 48(%rsp), %rax
    mov 56(%rsp), %r11
    movaps 64(%rsp), %xmm0
    movaps 80(%rsp), %xmm1
    movaps 96(%rsp), %xmm2
    movaps 112(%rsp), %xmm3
    movaps 128(%rsp), %xmm4
    movaps 144(%rsp), %xmm5
    movaps 160(%rsp), %xmm6
    movaps 176(%rsp), %xmm7
    leave
    .cfi_def_cfa %rsp, 8
    jmp *(%r11)
    .cfi_endproc
    .size zev_freeimage_load_and_jump, .-zev_freeimage_load_and_jump

    .section .note.GNU-stack,"",@progbits
