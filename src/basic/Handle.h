// Process-wide table of typed handles: the 32-bit values that stand for native objects
// wherever the program hands an object to a script, a message or a record. A handle
// that names no live object of the asked kind reads as null, so callers give their
// neutral result instead of touching freed or foreign memory.
#pragma once
#include "platform/Types.h"

// Kinds of objects that travel as handles. Modules add theirs here.
enum Handle_eKind : ui8x
{
    Handle_eKind_None = 0,
    Handle_eKind_File,          // script file library: open files
    Handle_eKind_Buffer,        // script file library: memory buffers
    Handle_eKind_FileIterator,  // script file library: iterators over a file list
    Handle_eKind_NetComponent,  // network components
    Handle_eKind_NetMessage,    // network messages handed to scripts
    Handle_eKind_DbCondition,   // database condition nodes
    Handle_eKind_DbSubset,      // database and table subsets
    Handle_eKind_NetReceiver,   // receivers of connection messages (Net_CReceiver, GUI components)
    Handle_eKind_GuiComponent,  // GUI objects and containers while handed out
    Handle_eKind_MenuMaterialKit, // menu material kits
    Handle_eKind_MenuMeshKit,     // menu mesh kits
    Handle_eKind_MenuSingle,      // menu single materials
    Handle_eKind_MenuMap,         // menu sprite maps
    Handle_eKind_MenuMesh,        // meshes of menu mesh kits
    Handle_eKind_MenuTexture,     // texture descriptors of menu kits
    Handle_eKind_MenuSprite,      // menu sprites
    Handle_eKind_MenuDisplayList, // display lists handed to menu scripts (registered by their owner)
    Handle_eKind_Test = 250,    // reserved for tests
    Handle_eKind_Any = 255      // matches every kind in Handle_fn_pGet
};

// Registers an object and returns its handle (never 0), or 0 for a null object or a full table.
ui32x Handle_fn_uiCreate(void *_pObject, Handle_eKind _eKind);
// The object named by the handle when it is live and of the kind, else null.
void *Handle_fn_pGet(ui32x _uiHandle, Handle_eKind _eKind);
// The kind of a live handle, Handle_eKind_None otherwise.
Handle_eKind Handle_fn_eGetKind(ui32x _uiHandle);
// The handle of a registered object of the kind, or 0.
ui32x Handle_fn_uiFind(const void *_pObject, Handle_eKind _eKind);
// Ends a handle; later lookups of it give null. False when it was not live.
bool Handle_fn_bRelease(ui32x _uiHandle);
// Number of live handles (leak checks in tests).
ui32x Handle_fn_uiGetLiveCount();

template <class T>
inline T *Handle_fn_poGet(ui32x _uiHandle, Handle_eKind _eKind)
{
    return static_cast<T *>(Handle_fn_pGet(_uiHandle, _eKind));
}
