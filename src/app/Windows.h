#pragma once
// The five windows, each with one instance for the whole run. Windows reach each other
// only through these pointers, reading and writing each other's components and fields.
class TControl1;
class TGlimmerly1;
class TGetUrl1;
class TSetSend1;
class THelpWin1;

extern TControl1* Control1;
extern TGlimmerly1* Glimmerly1;
extern TGetUrl1* GetUrl1;
extern TSetSend1* SetSend1;
extern THelpWin1* HelpWin1;
