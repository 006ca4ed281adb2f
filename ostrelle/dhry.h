// The Dhrystone procedures, their record type and the Dhrystone state.
//
// Several threads run the procedures at once, so every thread owns one
// complete set of the state: the globals below are thread_local and
// constinit (no dynamic initialisation, so access from the other module
// needs no wrapper call).  Proc_1..Proc_5 and the run loop live in
// ostrelle.cpp; Proc_6..Proc_8 and Func_1..Func_3 live in dhry22.cpp, its
// own translation unit, so that a run's calls into them stay real calls.
#pragma once

#include <cstdint>

namespace ostrelle {

// Enumeration codes take the values 0..4.
using Enumeration = int32_t;

struct Dhry_Record {
  Dhry_Record *Rec_Link;
  Enumeration Rec_Kind;  // always 0 in this program
  Enumeration Rec_Enum;
  int32_t Rec_Int;
  char Rec_Text[31];  // 30 characters and the terminating zero
};

// The calling thread's Dhrystone state.
extern constinit thread_local Dhry_Record *Ptr_Glob;
extern constinit thread_local Dhry_Record *Next_Ptr_Glob;
extern constinit thread_local int32_t Int_Glob;
extern constinit thread_local int32_t Bool_Glob;
extern constinit thread_local char Ch_1_Glob;
extern constinit thread_local char Ch_2_Glob;

// The driver's module.
void Proc_1(Dhry_Record *P);
void Proc_2(int32_t &X);
void Proc_3(Dhry_Record *&Q);
void Proc_4();
void Proc_5();

// dhry22.cpp.
void Proc_6(Enumeration V, Enumeration &OUT);
void Proc_7(int32_t A, int32_t B, int32_t &OUT);
void Proc_8(int32_t A1[50], int32_t A2[50][50], int32_t I, int32_t V);
Enumeration Func_1(char X, char Y);
int32_t Func_2(const char T1[31], const char T2[31]);
int32_t Func_3(Enumeration V);

}  // namespace ostrelle
