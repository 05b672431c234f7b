/*
 * Korvan: the blocks and the fields of every record, as lists for programs that bind records by
 * name (a runtime's declarations of external blocks, an HMI, a scripting front, tests).
 *
 * KORVAN_BLOCKS(X) calls X(Block, Variant, file) once per block: the entry is Korvan<Block>, its
 * record Korvan<Block>Instance, and <file> is the block's lower-case name for file and target
 * names. The variant is the frame the block runs:
 *   A  parameters checked on the rising edges of Enable and Update;
 *   B  as A, and the block publishes its linear model in a system reference record (output Busy);
 *   C  parameters checked on the rising edge of Enable only (no Update, no warnings);
 *   D  enable-time parameters and memory once per enable, then update-time parameters as A.
 *
 * KORVAN_RECORD_<record>(X) calls X(Field, Type, Count, Role) for every field of the record, in
 * declaration order. Type is the field's element type as korvan.h declares it (an elementary type,
 * ADDRESS, or one of the shared records of KORVAN_MEMBER_RECORDS); Count is 1, or the length of an
 * array. Role says who writes the field and when the block reads it:
 *   Input      written by the application, read in every call;
 *   Parameter  written by the application, checked and taken over on an edge (Enable or Update,
 *              as the field's tag in korvan.h says), else not read;
 *   Output     written by the block;
 *   Internal   the block's own state: read it for diagnosis, never write it;
 *   Record     the system reference record, read (and locked) by consumers through the address
 *              in SystemReference;
 *   Member     a field of a shared record (KORVAN_MEMBER_RECORDS).
 * The field lists are made from the records of korvan.h, the one description of every field, by
 * scripts/docs.sh into korvan_fields.h, included below (the check of scripts/docs.sh fails when
 * it is stale); the library's tests hold them against the compiled layout field by field. The
 * block list is written by hand, here.
 *
 * This header compiles as C (C99 or later) and as C++; it declares nothing, it only defines lists.
 */
#ifndef KORVAN_RECORDS_H
#define KORVAN_RECORDS_H

#define KORVAN_BLOCKS(X)                     \
  X(PID, B, pid)                             \
  X(PID2DOF, B, pid2dof)                     \
  X(OscillationTuning, A, oscillationtuning) \
  X(StepTuning, A, steptuning)               \
  X(RobustTuning, A, robusttuning)           \
  X(PT1, B, pt1)                             \
  X(PT2, B, pt2)                             \
  X(DT1, B, dt1)                             \
  X(DT2, B, dt2)                             \
  X(Integrator, B, integrator)               \
  X(TransferFcn, B, transferfcn)             \
  X(TimeDelay, C, timedelay)                 \
  X(Limiter, A, limiter)                     \
  X(LevelController, A, levelcontroller)     \
  X(PWM, A, pwm)                             \
  X(PFM, A, pfm)                             \
  X(PWMSchedule, D, pwmschedule)

/* The field lists, generated from korvan.h. */
#include "korvan_fields.h"

/* The fields of a record by its type name: KORVAN_RECORD(KorvanPT1Instance, X). */
#define KORVAN_RECORD(record, X) KORVAN_RECORD_##record(X)

#endif /* KORVAN_RECORDS_H */
