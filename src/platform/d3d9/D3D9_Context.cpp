// GL contexts for devices: EGL's surfaceless platform (Mesa renders in software on any machine)
// unless a program asked for an SDL2 window, whose default framebuffer then shows presented frames.
#include "platform/d3d9/D3D9_Internal.h"
#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <dlfcn.h>
#include <link.h>
#include <cstdio>
#include <cstring>

struct D3D9_SGlContext {
    EGLContext m_pEglContext = EGL_NO_CONTEXT;
    SDL_Window *m_poWindow = nullptr;
    SDL_GLContext m_pSdlContext = nullptr;
    bool m_bOwnsWindow = false;
};

namespace {

bool s_bUseWindow = false;
D3D9_PFN_WINDOW_SOURCE s_pfnWindowSource = nullptr;
D3D9_PFN_CLIENT_ORIGIN s_pfnClientOrigin = nullptr;
EGLDisplay s_pDisplay = EGL_NO_DISPLAY;
D3D9_SGlContext *s_poCurrent = nullptr;
// Live contexts of each kind: the display (and Mesa's rasteriser, compute and shader-cache threads
// behind it) and SDL's video subsystem are held only while a context needs them, so a program that
// released its devices ends with none of their threads still running.
i32x s_iEglContexts = 0;
i32x s_iSdlContexts = 0;

bool s_fn_bInitDisplay()
{
    if (s_pDisplay != EGL_NO_DISPLAY)
        return true;
    // Without an EGL that offers platform displays (no driver installed) there is no context:
    // device creation fails instead of the entry point aborting the program.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_EXT_platform_base") ||
        !epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        return false;
    EGLDisplay pDisplay = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (pDisplay == EGL_NO_DISPLAY)
        return false;
    EGLint iMajor = 0, iMinor = 0;
    if (!eglInitialize(pDisplay, &iMajor, &iMinor))
        return false;
    s_pDisplay = pDisplay;
    // The display's driver module stays loaded for the process's life: unloading it when the display
    // is terminated would orphan what the driver's globals still hold (a leak report at exit) and
    // loading it again for the next device costs time.
    dl_iterate_phdr(
        [](dl_phdr_info *_poInfo, size_t, void *) -> int {
            const char *szName = _poInfo->dlpi_name;
            const size_t uiLength = szName ? std::strlen(szName) : 0;
            if (uiLength > 7 && std::strcmp(szName + uiLength - 7, "_dri.so") == 0)
                dlopen(szName, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
    return true;
}

// Terminating the display joins the driver's threads; the next context initializes it again.
void s_fn_vReleaseDisplay()
{
    if (s_iEglContexts > 0 || s_pDisplay == EGL_NO_DISPLAY)
        return;
    eglTerminate(s_pDisplay);
    eglReleaseThread();
    s_pDisplay = EGL_NO_DISPLAY;
}

} // namespace

void D3D9_fn_vUseWindow(bool _bWindow) { s_bUseWindow = _bWindow; }
void D3D9_fn_vSetWindowSource(D3D9_PFN_WINDOW_SOURCE _pfnSource) { s_pfnWindowSource = _pfnSource; }
void D3D9_fn_vSetClientOrigin(D3D9_PFN_CLIENT_ORIGIN _pfnOrigin) { s_pfnClientOrigin = _pfnOrigin; }

bool D3D9_fn_bClientOrigin(HWND _hWindow, i32x &_riX, i32x &_riY)
{
    _riX = _riY = 0;
    return _hWindow && s_pfnClientOrigin && s_pfnClientOrigin(_hWindow, _riX, _riY);
}
D3D9_PFN_WINDOW_SOURCE D3D9_fn_pfnGetWindowSource() { return s_pfnWindowSource; }

D3D9_SGlContext *D3D9_fn_poCreateContext(ui32x _uiWidth, ui32x _uiHeight, HWND _hWindow)
{
    auto poContext = new D3D9_SGlContext;
    if (s_bUseWindow) {
        const bool bVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (bVideo) {
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
            // The game's render window when it is an SDL window: one window, one GL context.
            if (s_pfnWindowSource && _hWindow)
                poContext->m_poWindow = static_cast<SDL_Window *>(s_pfnWindowSource(_hWindow));
            if (!poContext->m_poWindow) {
                poContext->m_poWindow = SDL_CreateWindow("Zvm2005", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                                         (int)_uiWidth, (int)_uiHeight, SDL_WINDOW_OPENGL);
                poContext->m_bOwnsWindow = poContext->m_poWindow != nullptr;
            }
            if (poContext->m_poWindow)
                poContext->m_pSdlContext = SDL_GL_CreateContext(poContext->m_poWindow);
        }
        if (!poContext->m_pSdlContext) {
            if (poContext->m_poWindow && poContext->m_bOwnsWindow)
                SDL_DestroyWindow(poContext->m_poWindow);
            if (bVideo)
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            delete poContext;
            return nullptr;
        }
        ++s_iSdlContexts;
        s_poCurrent = poContext;
        return poContext;
    }
    if (!s_fn_bInitDisplay() || !eglBindAPI(EGL_OPENGL_API)) {
        s_fn_vReleaseDisplay();
        delete poContext;
        return nullptr;
    }
    const EGLint aAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    poContext->m_pEglContext = eglCreateContext(s_pDisplay, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, aAttributes);
    if (poContext->m_pEglContext == EGL_NO_CONTEXT) {
        s_fn_vReleaseDisplay();
        delete poContext;
        return nullptr;
    }
    ++s_iEglContexts;
    s_poCurrent = nullptr;
    D3D9_fn_vMakeCurrent(poContext);
    return poContext;
}

void D3D9_fn_vDestroyContext(D3D9_SGlContext *_poContext)
{
    if (!_poContext)
        return;
    // Presents do not wait for their frames: the rasteriser may still be drawing for this context.
    D3D9_fn_vMakeCurrent(_poContext);
    glFinish();
    if (_poContext->m_pSdlContext) {
        SDL_GL_MakeCurrent(_poContext->m_poWindow, nullptr);
        SDL_GL_DeleteContext(_poContext->m_pSdlContext);
        if (_poContext->m_bOwnsWindow)
            SDL_DestroyWindow(_poContext->m_poWindow);
        --s_iSdlContexts;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    } else {
        eglMakeCurrent(s_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(s_pDisplay, _poContext->m_pEglContext);
        --s_iEglContexts;
    }
    // Unbinding above left no context current, whichever one was.
    s_poCurrent = nullptr;
    delete _poContext;
    s_fn_vReleaseDisplay();
}

i32x D3D9_fn_iLiveContexts() { return s_iEglContexts + s_iSdlContexts; }

void D3D9_fn_vMakeCurrent(D3D9_SGlContext *_poContext)
{
    if (!_poContext || s_poCurrent == _poContext)
        return;
    if (_poContext->m_pSdlContext)
        SDL_GL_MakeCurrent(_poContext->m_poWindow, _poContext->m_pSdlContext);
    else
        eglMakeCurrent(s_pDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, _poContext->m_pEglContext);
    s_poCurrent = _poContext;
}

bool D3D9_fn_bHasWindow(const D3D9_SGlContext *_poContext) { return _poContext && _poContext->m_poWindow; }

void D3D9_fn_vShowFrame(D3D9_SGlContext *_poContext, GLuint _uiFramebuffer, ui32x _uiWidth, ui32x _uiHeight)
{
    if (!_poContext || !_poContext->m_poWindow)
        return;
    // Surfaces keep row 0 at the top; the window's row 0 is at the bottom.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _uiFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    int iWidth = 0, iHeight = 0;
    SDL_GL_GetDrawableSize(_poContext->m_poWindow, &iWidth, &iHeight);
    glBlitFramebuffer(0, 0, (GLint)_uiWidth, (GLint)_uiHeight, 0, iHeight, iWidth, 0, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    SDL_GL_SwapWindow(_poContext->m_poWindow);
}
