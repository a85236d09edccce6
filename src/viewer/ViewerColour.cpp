// The viewer's colours as the tools window's colour controls set them.
#include "app/Windows.h"
#include "tools/ToolsWindow.h"
#include "viewer/ViewerWindow.h"

void ViewerWindow::applyColour()
{
    const Argb chosen = m_tools->colourSwatch->color();
    if (m_tools->backgroundRadio->isChecked()) {
        setColor(chosen);
        backgroundMaterial->setColor(color()); // the background as the form now reports it
    }
    if (m_tools->lightsRadio->isChecked()) {
        for (Light* light : {lowerLeftLight, lowerRightLight, upperRightLight, upperLeftLight})
            light->setColor(chosen);
    }
}
