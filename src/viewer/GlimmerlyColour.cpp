// The viewer's colours as the tools window's colour controls set them.
#include "app/Windows.h"
#include "tools/Control.h"
#include "viewer/GlimmerlyM.h"

void TGlimmerly1::SetLights()
{
    const Argb chosen = Control1->ColorBox1->color();
    if (Control1->RDBACK->isChecked()) {
        setColor(chosen);
        ColorMaterialSource1->setColor(color()); // the background as the form now reports it
    }
    if (Control1->RDLIGHT->isChecked()) {
        for (Light* light : {Light1, Light2, Light3, Light4})
            light->setColor(chosen);
    }
}
