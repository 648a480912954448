// Puts the preview pane into the main window's host widget and wires it to the window.
#pragma once

class QWidget;

namespace vellasto {

class TForm1;
class TPreviewPanel;

TPreviewPanel* CreatePreviewPanel(TForm1& window, QWidget* host);

}  // namespace vellasto
