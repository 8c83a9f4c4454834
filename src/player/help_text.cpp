/*
 * Holds the whole help text as one string, joined at compile time from adjacent literals. Two
 * macros lay out its rows, one for a switch and one for a further line of its description, and are
 * undefined again at the end. main shows the text in a message box when ReadStartup asks for help.
 * Nothing ties the rows to the code that reads the switches, so a change in ReadPlayerOptions or
 * its tables has to be repeated here by hand.
 */
#include "player/help_text.h"

namespace vexa {

// Both arguments have to be string literals, since the row is built by placing literals side by
// side. The padding after a short switch is part of field and comes from the caller.
#define SWITCH(field, text) "    " field "\t" text "\n"
// The switch column is left blank and the text goes four spaces further in than a description.
#define MORE(text) "        \t    " text "\n"

// The declaration in the header gives this const array external linkage; without it the name would
// be local to this file and main could not link to it. The numbers listed for /D follow the order
// of the tables in options.cpp: 508 is entry 8, 640x480, with depth entry 5, the attempt at true
// colour.
const char kHelpText[] =
    "VexaPlay  V 1.5g  Copyright (c) 2026 the VexaPlay developers.\n"
    "  SYNTAX: VexaPlay <Vexa1 Vexa2 ...> [/Switches]:\n"
    SWITCH("/P  ", "- Preload the entire Vexa video into memory.")
    SWITCH("/L##", "- Loop the animation (just/L for infinite).")
    SWITCH("/F#.#", "- Use this frame rate (just /F for fast).")
    SWITCH("/T##", "- Play the specified sound track.")
    SWITCH("/Z  ", "- Use waveOut instead of DirectSound for audio output.")
    SWITCH("/S  ", "- Show the playback summary when finished.")
    SWITCH("/X##", "- Specifies the X coordinate of the playback.")
    SWITCH("/Y##", "- Specifies the Y coordinate of the playback.")
    SWITCH("/W#.#", "- Stretch to this width in pixels (can be slow). Use negative numbers for")
    " " MORE("scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1').")
    SWITCH("/H#.#", "- Stretch to this height in pixels (can be slow).")
    SWITCH("/R   ", "- Fill the screen with a black background.")
    SWITCH("/C   ", "- Hide the cursor when in the Vexa window.")
    SWITCH("/M##", "- Simulate this read speed (in bytes/second).")
    SWITCH("/E##", "- Specified the amount of memory for read buffering.")
    SWITCH("/G  ", "- Don't load the read buffer when opening the Vexa (faster opening).")
    SWITCH("/K  ", "- Do not use multi-threaded device reading.")
    SWITCH("/U##", "- Disable controls: 1=pause, 2=skip, 4=quit.")
    SWITCH("/N  ", "- Never skip frames when falling behind.")
    SWITCH("/Q  ", "- Show run-time playback statistics.")
    SWITCH("/J  ", "- Don't pause the video when the focus is lost.")
    SWITCH("/I# ", "- Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top.")
    SWITCH("/A##", "- Display options: 1=2x height doubled, 2=2x height interlaced, 3=2x width doubled,")
    MORE("4=2x width and height doubled, 5=2x width and height interlaced,")
    MORE("6=1x height interlaced, 7=force none. Add 100 for grayscale.")
    SWITCH("/D##", "- Display resolution: 1=320x200, 2=320x240, 3=320x400, 4=400x300, 5=480x360,")
    MORE("6=512x384, 7=640x400, 8=640x480, 9=800x600, 10=960x720, 11=1024x768,")
    MORE("12=1152x864, 13=1280x1024. To set the color depth, add: 0 for 16-bit,")
    MORE("100 for 24-bit, 200 for 32-bit, 300 for 8-bit, 400 for at least")
    MORE("high-color (16, 32, then 24), 500 to try true-color (32, 24, then 16),")
    MORE("and 600 for true-color only (32, then 24).")
    SWITCH("/B##", "- Blitting style: 0=Automatic, 1=DirectDraw primary display (best quality,")
    MORE("very fast), 2=DIBSection (best quality, most compatible), 3=YV12 overlay,")
    MORE("4=YUY2 overlay, 5=UYVY overlay, 6=YV12 off-screen, 7=YUY2 off-screen,")
    MORE("8=UYVY off-screen, 9=DirectDraw RGB video memory off-screen,")
    MORE("10=DirectDraw RGB system memory off-screen.");

#undef SWITCH
#undef MORE

}  // namespace vexa
