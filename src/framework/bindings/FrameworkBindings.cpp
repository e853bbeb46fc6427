#include "framework/bindings/FrameworkBindings.h"

#include "framework/bindings/BindingAreas.h"
#include "framework/bindings/ClassBindings.h"

// One straight sequence: a singleton's table is declared by the area that fills it, and a class
// comes after its base. Every table and class exists before any script runs, so modules can hang
// their handlers (g_app.onRun, ...) on them.
void registerFrameworkBindings()
{
    registerGlobalFunctions();
    registerPlatformBindings();
    registerApplicationBindings();
    registerCoreBindings();
    registerCoreClasses();
    registerGraphicalApplicationBindings();
    registerWindowBindings();
    registerGraphicsBindings();
    registerUIManagerBindings();
    registerFontAndParticleBindings();
    registerUIAndNetworkClasses();
    registerProxyBindings();
    registerSoundManagerBindings();
    registerSoundClasses();
}
