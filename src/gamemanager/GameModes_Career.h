// Creation and slot wiring of the career's economic and training processes, kept apart from
// the modes' own table of processes.
#pragma once
#include "gamemanager/GameProcess.h"

// The process of a name, null when the name is none of these processes.
GM2_CGameProcess *GM2_fn_poCreateCareerProcess(const char *_szName);
// Connects slot _iSlot of one of these processes to the signal of a schedule row (only the
// pointer of the row's signal kind is set). False when the process is none of these, or the
// slot does not take that signal.
bool GM2_fn_bConnectCareerProcess(GM2_CGameProcess *_poProcess, i32x _iSlot, GM2_CSignalVoid *_poVoid, GM2_CSignalDate *_poDate,
                                  GM2_CSignalId *_poId, GM2_CSignalEndStage *_poEndStage, bool &_rbHandled);
