#include "Main/gui/wiklor_rc.h"

#include <QtGlobal>

// Q_INIT_RESOURCE declares the function rcc generated in the scope it is used
// in, and that function lives in the global one.
static void initWiklor()
{
    Q_INIT_RESOURCE(wiklor);
}

void wiklor_rc::qInitResources()
{
    initWiklor();
}
