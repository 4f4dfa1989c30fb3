#pragma once
// A part of the Xlib client interface, implemented over Win32. byteowl's toolkit and window call
// about half of what is declared here. The rest completes the groups those calls belong to (the
// other drawing primitives and GC settings; moving, resizing, unmapping and destroying windows;
// atom names, keysym names and lookups; colour queries; peeking at events; the child-process
// registry), and only the tests of this layer and of the toolkit call it.
//
// Types, fields and functions carry Xlib's names and shapes so that code written against the
// system's Xlib compiles unchanged. Every long and unsigned long is 32 bits wide here, as on
// every Windows target. Win32 types stay out of this header: the layer's own files include
// <windows.h>, its users never need to.

static_assert(sizeof(long) == 4, "the layer's records assume 32-bit longs");

// ---- Scalar types -------------------------------------------------------------------------

typedef unsigned long XID;
// These ids are all the same integer type, so the compiler accepts a Font where a Window is
// expected. In exchange, a Window or a Pixmap goes to a Drawable parameter without a cast.
typedef XID Window;
typedef XID Drawable;
typedef XID Pixmap;
typedef XID Font;
typedef XID Colormap;
typedef XID Cursor;
typedef unsigned long Atom;
typedef unsigned long KeySym;
typedef unsigned long Time;
typedef unsigned long VisualID;
typedef unsigned char KeyCode;
typedef char* XPointer;
typedef int Bool;
typedef int Status;

typedef struct _XDisplay Display;
typedef struct _XGC* GC;
typedef struct Screen Screen;

// ---- Constants ----------------------------------------------------------------------------

#define True 1
#define False 0
#define None 0L
#define Success 0
#define CurrentTime 0L
#define NoSymbol 0L
#define AllPlanes (~0UL)

// Event types.
#define KeyPress 2
#define KeyRelease 3
#define ButtonPress 4
#define ButtonRelease 5
#define MotionNotify 6
#define EnterNotify 7
#define LeaveNotify 8
#define FocusIn 9
#define FocusOut 10
#define KeymapNotify 11
#define Expose 12
#define GraphicsExpose 13
#define NoExpose 14
#define VisibilityNotify 15
#define CreateNotify 16
#define DestroyNotify 17
#define UnmapNotify 18
#define MapNotify 19
#define MapRequest 20
#define ReparentNotify 21
#define ConfigureNotify 22
#define ConfigureRequest 23
#define GravityNotify 24
#define ResizeRequest 25
#define CirculateNotify 26
#define CirculateRequest 27
#define PropertyNotify 28
#define SelectionClear 29
#define SelectionRequest 30
#define SelectionNotify 31
#define ColormapNotify 32
#define ClientMessage 33
#define MappingNotify 34
#define GenericEvent 35
#define LASTEvent 36

// Input masks for XSelectInput and XCheckMaskEvent.
#define NoEventMask 0L
#define KeyPressMask (1L << 0)
#define KeyReleaseMask (1L << 1)
#define ButtonPressMask (1L << 2)
#define ButtonReleaseMask (1L << 3)
#define EnterWindowMask (1L << 4)
#define LeaveWindowMask (1L << 5)
#define PointerMotionMask (1L << 6)
#define PointerMotionHintMask (1L << 7)
#define Button1MotionMask (1L << 8)
#define Button2MotionMask (1L << 9)
#define Button3MotionMask (1L << 10)
#define Button4MotionMask (1L << 11)
#define Button5MotionMask (1L << 12)
#define ButtonMotionMask (1L << 13)
#define KeymapStateMask (1L << 14)
#define ExposureMask (1L << 15)
#define VisibilityChangeMask (1L << 16)
#define StructureNotifyMask (1L << 17)
#define ResizeRedirectMask (1L << 18)
#define SubstructureNotifyMask (1L << 19)
#define SubstructureRedirectMask (1L << 20)
#define FocusChangeMask (1L << 21)
#define PropertyChangeMask (1L << 22)
#define ColormapChangeMask (1L << 23)
#define OwnerGrabButtonMask (1L << 24)

// Modifier and button state bits of input events.
#define ShiftMask (1 << 0)
#define LockMask (1 << 1)
#define ControlMask (1 << 2)
#define Mod1Mask (1 << 3)
#define Mod2Mask (1 << 4)
#define Mod3Mask (1 << 5)
#define Mod4Mask (1 << 6)
#define Mod5Mask (1 << 7)
#define Button1Mask (1 << 8)
#define Button2Mask (1 << 9)
#define Button3Mask (1 << 10)
#define Button4Mask (1 << 11)
#define Button5Mask (1 << 12)

// Pointer button numbers; 4 and 5 are the wheel.
#define Button1 1
#define Button2 2
#define Button3 3
#define Button4 4
#define Button5 5

// Window map states.
#define IsUnmapped 0
#define IsUnviewable 1
#define IsViewable 2

// Visual classes.
#define StaticGray 0
#define GrayScale 1
#define StaticColor 2
#define PseudoColor 3
#define TrueColor 4
#define DirectColor 5

// Image formats and bit orders.
#define XYBitmap 0
#define XYPixmap 1
#define ZPixmap 2
#define LSBFirst 0
#define MSBFirst 1

// Graphics context value mask bits.
#define GCFunction (1L << 0)
#define GCPlaneMask (1L << 1)
#define GCForeground (1L << 2)
#define GCBackground (1L << 3)
#define GCLineWidth (1L << 4)
#define GCLineStyle (1L << 5)
#define GCCapStyle (1L << 6)
#define GCJoinStyle (1L << 7)
#define GCFillStyle (1L << 8)
#define GCFillRule (1L << 9)
#define GCTile (1L << 10)
#define GCStipple (1L << 11)
#define GCTileStipXOrigin (1L << 12)
#define GCTileStipYOrigin (1L << 13)
#define GCFont (1L << 14)
#define GCSubwindowMode (1L << 15)
#define GCGraphicsExposures (1L << 16)
#define GCClipXOrigin (1L << 17)
#define GCClipYOrigin (1L << 18)
#define GCClipMask (1L << 19)
#define GCDashOffset (1L << 20)
#define GCDashList (1L << 21)
#define GCArcMode (1L << 22)

// Raster functions.
#define GXclear 0x0
#define GXand 0x1
#define GXandReverse 0x2
#define GXcopy 0x3
#define GXandInverted 0x4
#define GXnoop 0x5
#define GXxor 0x6
#define GXor 0x7
#define GXnor 0x8
#define GXequiv 0x9
#define GXinvert 0xa
#define GXorReverse 0xb
#define GXcopyInverted 0xc
#define GXorInverted 0xd
#define GXnand 0xe
#define GXset 0xf

// Line, cap, join, fill and arc styles.
#define LineSolid 0
#define LineOnOffDash 1
#define LineDoubleDash 2
#define CapNotLast 0
#define CapButt 1
#define CapRound 2
#define CapProjecting 3
#define JoinMiter 0
#define JoinRound 1
#define JoinBevel 2
#define FillSolid 0
#define FillTiled 1
#define FillStippled 2
#define FillOpaqueStippled 3
#define EvenOddRule 0
#define WindingRule 1
#define ArcChord 0
#define ArcPieSlice 1

// Polygon shapes, point list modes and clip rectangle orderings.
#define Complex 0
#define Nonconvex 1
#define Convex 2
#define CoordModeOrigin 0
#define CoordModePrevious 1
#define Unsorted 0
#define YSorted 1
#define YXSorted 2
#define YXBanded 3

// Property change modes, and the type that matches any in XGetWindowProperty.
#define PropModeReplace 0
#define PropModePrepend 1
#define PropModeAppend 2
#define AnyPropertyType 0L

// XColor flags: which channels a colour request concerns.
#define DoRed (1 << 0)
// Combined in XColor.flags; all three channels give 1 | 2 | 4 = 7.
#define DoGreen (1 << 1)
#define DoBlue (1 << 2)

// Size hint flags for XSetWMNormalHints.
#define USPosition (1L << 0)
// These bits tell which XSizeHints fields hold meaningful values. A minimum and a maximum size
// need PMinSize | PMaxSize, 16 | 32 = 48; a field filled in without its bit does not count as
// given.
#define USSize (1L << 1)
#define PPosition (1L << 2)
#define PSize (1L << 3)
#define PMinSize (1L << 4)
#define PMaxSize (1L << 5)
#define PResizeInc (1L << 6)
#define PAspect (1L << 7)
#define PBaseSize (1L << 8)
#define PWinGravity (1L << 9)

// ---- Keysyms the layer produces --------------------------------------------------------

#define XK_BackSpace 0xff08
#define XK_Tab 0xff09
#define XK_Return 0xff0d
#define XK_Escape 0xff1b
#define XK_Delete 0xffff
#define XK_Home 0xff50
#define XK_Left 0xff51
#define XK_Up 0xff52
#define XK_Right 0xff53
#define XK_Down 0xff54
#define XK_Prior 0xff55
// The same value as XK_Prior, as XK_Page_Down is the same as XK_Next. A switch that lists both
// names of a pair fails to compile because of the duplicate case.
#define XK_Page_Up 0xff55
#define XK_Next 0xff56
#define XK_Page_Down 0xff56
#define XK_End 0xff57
#define XK_Insert 0xff63
// X keyboards commonly report Shift+Tab as this keysym, so backward focus movement should accept
// it as well as XK_Tab with ShiftMask.
#define XK_ISO_Left_Tab 0xfe20
#define XK_KP_Enter 0xff8d
#define XK_KP_Multiply 0xffaa
#define XK_KP_Add 0xffab
#define XK_KP_Subtract 0xffad
#define XK_KP_Decimal 0xffae
#define XK_KP_Divide 0xffaf
#define XK_KP_0 0xffb0
// The keypad digits are consecutive, so a digit is keysym - XK_KP_0: 0xffb7 - 0xffb0 = 7. They
// differ from XK_0 to XK_9, and code that accepts digits has to check both ranges.
#define XK_KP_1 0xffb1
#define XK_KP_2 0xffb2
#define XK_KP_3 0xffb3
#define XK_KP_4 0xffb4
#define XK_KP_5 0xffb5
#define XK_KP_6 0xffb6
#define XK_KP_7 0xffb7
#define XK_KP_8 0xffb8
#define XK_KP_9 0xffb9
#define XK_F1 0xffbe
// Function keys are consecutive up to XK_F24, so key n is XK_F1 + n - 1. For F12 that is 0xffbe +
// 11 = 0xffc9.
#define XK_F2 0xffbf
#define XK_F3 0xffc0
#define XK_F4 0xffc1
#define XK_F5 0xffc2
#define XK_F6 0xffc3
#define XK_F7 0xffc4
#define XK_F8 0xffc5
#define XK_F9 0xffc6
#define XK_F10 0xffc7
#define XK_F11 0xffc8
#define XK_F12 0xffc9
#define XK_F13 0xffca
#define XK_F14 0xffcb
#define XK_F15 0xffcc
#define XK_F16 0xffcd
#define XK_F17 0xffce
#define XK_F18 0xffcf
#define XK_F19 0xffd0
#define XK_F20 0xffd1
#define XK_F21 0xffd2
#define XK_F22 0xffd3
#define XK_F23 0xffd4
#define XK_F24 0xffd5
#define XK_Shift_L 0xffe1
#define XK_Control_L 0xffe3
#define XK_Caps_Lock 0xffe5
#define XK_Alt_L 0xffe9

// Printable keysyms equal their ASCII codes.
#define XK_space 0x20
#define XK_quotedbl 0x22
#define XK_apostrophe 0x27
#define XK_plus 0x2b
#define XK_comma 0x2c
#define XK_minus 0x2d
#define XK_period 0x2e
#define XK_slash 0x2f
#define XK_0 0x30
#define XK_1 0x31
#define XK_2 0x32
#define XK_3 0x33
#define XK_4 0x34
#define XK_5 0x35
#define XK_6 0x36
#define XK_7 0x37
#define XK_8 0x38
#define XK_9 0x39
#define XK_colon 0x3a
#define XK_semicolon 0x3b
#define XK_less 0x3c
#define XK_equal 0x3d
#define XK_greater 0x3e
#define XK_question 0x3f
#define XK_A 0x41
// Upper and lower case letters are separate keysyms 0x20 apart, XK_A at 0x41 and XK_a at 0x61. A
// shortcut meant to ignore Shift and Caps Lock must compare against both.
#define XK_B 0x42
#define XK_C 0x43
#define XK_D 0x44
#define XK_E 0x45
#define XK_F 0x46
#define XK_G 0x47
#define XK_H 0x48
#define XK_I 0x49
#define XK_J 0x4a
#define XK_K 0x4b
#define XK_L 0x4c
#define XK_M 0x4d
#define XK_N 0x4e
#define XK_O 0x4f
#define XK_P 0x50
#define XK_Q 0x51
#define XK_R 0x52
#define XK_S 0x53
#define XK_T 0x54
#define XK_U 0x55
#define XK_V 0x56
#define XK_W 0x57
#define XK_X 0x58
#define XK_Y 0x59
#define XK_Z 0x5a
#define XK_bracketleft 0x5b
#define XK_backslash 0x5c
#define XK_bracketright 0x5d
#define XK_underscore 0x5f
#define XK_grave 0x60
#define XK_a 0x61
#define XK_b 0x62
#define XK_c 0x63
#define XK_d 0x64
#define XK_e 0x65
#define XK_f 0x66
#define XK_g 0x67
#define XK_h 0x68
#define XK_i 0x69
#define XK_j 0x6a
#define XK_k 0x6b
#define XK_l 0x6c
#define XK_m 0x6d
#define XK_n 0x6e
#define XK_o 0x6f
#define XK_p 0x70
#define XK_q 0x71
#define XK_r 0x72
#define XK_s 0x73
#define XK_t 0x74
#define XK_u 0x75
#define XK_v 0x76
#define XK_w 0x77
#define XK_x 0x78
#define XK_y 0x79
#define XK_z 0x7a
#define XK_braceleft 0x7b
#define XK_bar 0x7c
#define XK_braceright 0x7d
#define XK_asciitilde 0x7e

// ---- Records ------------------------------------------------------------------------------

// The display's one visual: 24-bit true colour, pixel 0x00RRGGBB.
typedef struct {
  // The field is c_class in C and C++ alike because class is a C++ keyword. The masks isolate
  // channels: in pixel 0x00336699, red is (pixel & 0xFF0000) >> 16 = 0x33.
  VisualID visualid;
  int c_class;
  unsigned long red_mask;
  unsigned long green_mask;
  unsigned long blue_mask;
  int bits_per_rgb;
  int map_entries;
} Visual;

// Coordinates are 16 bits here although the single-shape drawing calls take int. Values outside
// -32768 to 32767 wrap when stored: 40000 becomes -25536, so clip large coordinates before filling
// in a point.
typedef struct {
  short x, y;
} XPoint;

typedef struct {
  // The origin is signed and the size unsigned. Adding them promotes both to int, so a right edge
  // such as 30000 + 60000 = 90000 is correct in an int but does not fit back into a short.
  short x, y;
  unsigned short width, height;
} XRectangle;

typedef struct {
  // The pixel has 8 bits per channel while red, green and blue have 16. Multiplying by 257 widens
  // a channel over the full range, 0x33 to 0x3333 and 0xFF to 0xFFFF, and shifting right by 8 gets
  // the byte back.
  unsigned long pixel;
  unsigned short red, green, blue;
  char flags;
  char pad;
} XColor;

typedef struct {
  // Only fields named in the valuemask passed along with this record count, so a caller sets the
  // few it needs and the matching GC bits.
  int function;
  unsigned long plane_mask;
  unsigned long foreground;
  unsigned long background;
  int line_width;
  int line_style;
  int cap_style;
  int join_style;
  int fill_style;
  int fill_rule;
  int arc_mode;
  Pixmap tile;
  Pixmap stipple;
  int ts_x_origin;
  int ts_y_origin;
  Font font;
  int subwindow_mode;
  Bool graphics_exposures;
  int clip_x_origin;
  int clip_y_origin;
  Pixmap clip_mask;
  int dash_offset;
  char dashes;
} XGCValues;

typedef struct {
  // Position and size describe the window at the time of the call. A later resize does not update
  // this copy; it is announced by a ConfigureNotify event.
  int x, y;
  int width, height;
  int border_width;
  int depth;
  Visual* visual;
  Window root;
  int c_class;
  int bit_gravity;
  int win_gravity;
  int backing_store;
  unsigned long backing_planes;
  unsigned long backing_pixel;
  Bool save_under;
  Colormap colormap;
  Bool map_installed;
  int map_state;
  long all_event_masks;
  long your_event_mask;
  long do_not_propagate_mask;
  Bool override_redirect;
  Screen* screen;
} XWindowAttributes;

typedef struct {
  // Says which of the fields below are set, using the USPosition to PWinGravity bits.
  long flags;
  int x, y;
  int width, height;
  int min_width, min_height;
  int max_width, max_height;
  int width_inc, height_inc;
  struct {
    // An aspect limit is the fraction x / y kept as two integers, so 16:9 is stored exactly as 16
    // and 9.
    int x;
    int y;
  } min_aspect, max_aspect;
  int base_width, base_height;
  int win_gravity;
} XSizeHints;

// Character metrics; 32-bit fields here, where Xlib's are 16 bits wide.
typedef struct {
  // Six ints make a 24-byte record, twice the size of Xlib's. Go by field names and sizeof, and do
  // not copy metrics in from a table laid out for Xlib. By X convention both bearings are measured
  // from the drawing origin, so a glyph's ink is rbearing - lbearing wide, which can differ from
  // its advance, width.
  int lbearing;
  int rbearing;
  int width;
  int ascent;
  int descent;
  int attributes;
} XCharStruct;

typedef struct {
  Atom name;
  unsigned long card32;
} XFontProp;

typedef struct {
  // The id to hand to XSetFont; the record itself is only for measuring. It is released with
  // XFreeFont rather than XFree.
  Font fid;
  unsigned direction;
  unsigned min_char_or_byte2;
  unsigned max_char_or_byte2;
  unsigned min_byte1;
  unsigned max_byte1;
  Bool all_chars_exist;
  unsigned default_char;
  int n_properties;
  XFontProp* properties;
  XCharStruct min_bounds;
  XCharStruct max_bounds;
  // By X convention this may be null when all characters share the metrics in max_bounds, so test
  // it first. In a single-row font the index is the character minus min_char_or_byte2: with a
  // minimum of 32, 'A' (65) is entry 33.
  XCharStruct* per_char;
  // Font-wide extents above and below the baseline; their sum is the usual distance between lines
  // of text.
  int ascent;
  int descent;
} XFontStruct;

// Rows are bytes_per_line bytes apart; a pixel is either one bit (least significant first) or
// one little-endian 32-bit word 0x00RRGGBB. The function table stays null: XGetPixel,
// XPutPixel and XDestroyImage are plain functions.
typedef struct _XImage {
  int width, height;
  int xoffset;
  int format;
  // Address pixels through bytes_per_line, never width, since rows may be padded. A 32-bit pixel
  // starts at y * bytes_per_line + x * 4. With one bit per pixel and no xoffset, the byte is y *
  // bytes_per_line + x / 8 and the bit x % 8, so x = 10 is bit 2 of the row's second byte.
  char* data;
  int byte_order;
  int bitmap_unit;
  int bitmap_bit_order;
  int bitmap_pad;
  int depth;
  int bytes_per_line;
  int bits_per_pixel;
  unsigned long red_mask;
  unsigned long green_mask;
  unsigned long blue_mask;
  XPointer obdata;
  // Kept for source compatibility only. Calling through a member, as in image->f.get_pixel(image,
  // x, y), would jump through a null pointer; use XGetPixel and its companions instead.
  struct funcs {
    struct _XImage* (*create_image)(Display*, Visual*, unsigned int, int, int, char*, unsigned int,
                                    unsigned int, int, int);
    int (*destroy_image)(struct _XImage*);
    unsigned long (*get_pixel)(struct _XImage*, int, int);
    int (*put_pixel)(struct _XImage*, int, int, unsigned long);
    struct _XImage* (*sub_image)(struct _XImage*, int, int, unsigned int, unsigned int);
    int (*add_pixel)(struct _XImage*, long);
  } f;
} XImage;

typedef struct {
  XPointer compose_ptr;
  int chars_matched;
} XComposeStatus;

// ---- Events -------------------------------------------------------------------------------

typedef struct {
  // These five fields open the other event records in the same order and with the same types. That
  // lets code read type or window through xany before it knows the kind of event, so a new record
  // must begin the same way.
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
} XAnyEvent;

typedef struct {
  // XLookupString and XLookupKeysym take this record to translate keycode, which is a physical key
  // and not a character. By X convention x and y are relative to window, x_root and y_root to the
  // root.
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  unsigned int keycode;
  Bool same_screen;
} XKeyEvent;
typedef XKeyEvent XKeyPressedEvent;
typedef XKeyEvent XKeyReleasedEvent;

typedef struct {
  // The layout matches XKeyEvent, with button in the place of keycode. By X convention state
  // describes the moment before the event, so a press of button 1 lacks Button1Mask and its
  // release has it.
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  unsigned int button;
  Bool same_screen;
} XButtonEvent;
typedef XButtonEvent XButtonPressedEvent;
typedef XButtonEvent XButtonReleasedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Window root;
  Window subwindow;
  Time time;
  int x, y;
  int x_root, y_root;
  unsigned int state;
  // A char where the key and button records have an int; padding after it keeps same_screen at the
  // same offset in all three.
  char is_hint;
  Bool same_screen;
} XMotionEvent;
typedef XMotionEvent XPointerMovedEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  int x, y;
  int width, height;
  // By X convention, the number of Expose events still to follow for this window. A program that
  // repaints everything can wait for count 0 and draw once.
  int count;
} XExposeEvent;

// The common window slot is called event here; window is the reconfigured window.
typedef struct {
  // Reading xany.window from this event yields the event field, because the two share an offset.
  // Use xconfigure.window for the window that moved or changed size.
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window event;
  Window window;
  int x, y;
  int width, height;
  int border_width;
  Window above;
  Bool override_redirect;
} XConfigureEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom message_type;
  // Selects the view of data: 8 for b, 16 for s, 32 for l. All three arrays take exactly 20 bytes
  // here, since five 32-bit longs fill the same space as 20 chars. X window-close requests use
  // l[0] for the protocol atom.
  int format;
  union {
    char b[20];
    short s[10];
    long l[5];
  } data;
} XClientMessageEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom atom;
  Time time;
  int state;
} XPropertyEvent;

typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window window;
  Atom selection;
  Time time;
} XSelectionClearEvent;

// The common window slot is called owner here.
typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window owner;
  Window requestor;
  Atom selection;
  Atom target;
  Atom property;
  Time time;
} XSelectionRequestEvent;

// The common window slot is called requestor here; property None means the request failed.
typedef struct {
  int type;
  unsigned long serial;
  Bool send_event;
  Display* display;
  Window requestor;
  Atom selection;
  Atom target;
  Atom property;
  Time time;
} XSelectionEvent;

typedef union _XEvent {
  int type;
  XAnyEvent xany;
  XKeyEvent xkey;
  XButtonEvent xbutton;
  XMotionEvent xmotion;
  XExposeEvent xexpose;
  XConfigureEvent xconfigure;
  XClientMessageEvent xclient;
  XPropertyEvent xproperty;
  XSelectionClearEvent xselectionclear;
  XSelectionRequestEvent xselectionrequest;
  XSelectionEvent xselection;
  // Fixes the union at 24 * 4 = 96 bytes. On 64-bit Windows the largest members, the key, button
  // and motion records, take 72, so there is room to grow; a record above 96 bytes would trip the
  // assertion below.
  long pad[24];
} XEvent;

static_assert(sizeof(XEvent) == 24 * sizeof(long), "every event kind fits the padding");

// The layer reports no protocol errors; the record exists for handlers written against Xlib.
typedef struct {
  int type;
  Display* display;
  XID resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
} XErrorEvent;

typedef int (*XErrorHandler)(Display*, XErrorEvent*);

// ---- Functions ----------------------------------------------------------------------------

#ifdef __cplusplus
extern "C" {
#endif

// Display and process-wide operations. There is one display; opening it again returns it.
Display* XOpenDisplay(const char* display_name);
int XCloseDisplay(Display* display);
// Returns 1. The layer serialises every call with its own lock, so there is nothing to set up.
Status XInitThreads(void);
void XLockDisplay(Display* display);
void XUnlockDisplay(Display* display);
int XFlush(Display* display);
unsigned long XNextRequest(Display* display);
Bool XQueryExtension(Display* display, const char* name, int* major_opcode, int* first_event,
                     int* first_error);
int XFree(void* data);
// Stores the handler and returns the previous one; the layer never calls it.
XErrorHandler XSetErrorHandler(XErrorHandler handler);

// Stand-ins for Xlib's display macros; the screen argument is ignored.
int WFXDefaultScreen(Display* display);
Window WFXRootWindow(Display* display, int screen);
unsigned long WFXBlackPixel(Display* display, int screen);
unsigned long WFXWhitePixel(Display* display, int screen);
int WFXDefaultDepth(Display* display, int screen);
Visual* WFXDefaultVisual(Display* display, int screen);
GC WFXDefaultGC(Display* display, int screen);
Colormap WFXDefaultColormap(Display* display, int screen);
int WFXDisplayWidth(Display* display, int screen);
int WFXDisplayHeight(Display* display, int screen);

// Windows.
Window XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned int width,
                           unsigned int height, unsigned int border_width, unsigned long border,
                           unsigned long background);
int XMapWindow(Display* display, Window w);
int XUnmapWindow(Display* display, Window w);
int XDestroyWindow(Display* display, Window w);
int XStoreName(Display* display, Window w, const char* window_name);
int XSelectInput(Display* display, Window w, long event_mask);
Status XSetWMProtocols(Display* display, Window w, Atom* protocols, int count);
// Accepted and ignored.
void XSetWMNormalHints(Display* display, Window w, XSizeHints* hints);
Status XGetWindowAttributes(Display* display, Window w, XWindowAttributes* attributes);
Status XGetGeometry(Display* display, Drawable d, Window* root, int* x, int* y, unsigned int* width,
                    unsigned int* height, unsigned int* border_width, unsigned int* depth);
int XResizeWindow(Display* display, Window w, unsigned int width, unsigned int height);
int XMoveWindow(Display* display, Window w, int x, int y);
int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned int width,
                      unsigned int height);
int XRaiseWindow(Display* display, Window w);
int XSetWindowBackground(Display* display, Window w, unsigned long background_pixel);

// Atoms. XGetAtomName's result is released with XFree.
Atom XInternAtom(Display* display, const char* atom_name, Bool only_if_exists);
char* XGetAtomName(Display* display, Atom atom);

// Pixmaps and graphics contexts.
Pixmap XCreatePixmap(Display* display, Drawable d, unsigned int width, unsigned int height,
                     unsigned int depth);
// The data is in the X bitmap format: one bit per pixel, leftmost pixel in bit 0, each row rounded
// up to whole bytes. A 10 by 7 bitmap needs 2 bytes per row and 14 in all.
Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width,
                             unsigned int height);
int XFreePixmap(Display* display, Pixmap pixmap);
GC XCreateGC(Display* display, Drawable d, unsigned long valuemask, XGCValues* values);
int XChangeGC(Display* display, GC gc, unsigned long valuemask, XGCValues* values);
int XFreeGC(Display* display, GC gc);
int XSetForeground(Display* display, GC gc, unsigned long foreground);
int XSetBackground(Display* display, GC gc, unsigned long background);
int XSetFont(Display* display, GC gc, Font font);
int XSetLineAttributes(Display* display, GC gc, unsigned int line_width, int line_style,
                       int cap_style, int join_style);
int XSetClipMask(Display* display, GC gc, Pixmap pixmap);
int XSetClipOrigin(Display* display, GC gc, int clip_x_origin, int clip_y_origin);
int XSetClipRectangles(Display* display, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int ordering);
int XSetFunction(Display* display, GC gc, int function);

// Drawing into back buffers; nothing reaches the screen before XFlush.
int XClearWindow(Display* display, Window w);
int XClearArea(Display* display, Window w, int x, int y, unsigned int width, unsigned int height,
               Bool exposures);
int XDrawPoint(Display* display, Drawable d, GC gc, int x, int y);
int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode);
int XDrawLine(Display* display, Drawable d, GC gc, int x1, int y1, int x2, int y2);
// Joins neighbouring points, so npoints points give npoints - 1 segments; a closed outline must
// repeat its first point at the end.
int XDrawLines(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode);
int XDrawRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int nrectangles);
int XFillRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int nrectangles);
// X measures angles in 64ths of a degree, counterclockwise from three o'clock, and angle2 is the
// extent rather than the end. A quarter circle is 90 * 64 = 5760, a full one 23040.
int XDrawArc(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
int XFillArc(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
int XFillPolygon(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int shape,
                 int mode);
// Width and height come before the destination here, but after it in XPutImage. Swapped arguments
// still compile, because the integers convert silently.
int XCopyArea(Display* display, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y);

// Client-side images.
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset,
                     char* data, unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line);
int XDestroyImage(XImage* image);
unsigned long XGetPixel(XImage* image, int x, int y);
int XPutPixel(XImage* image, int x, int y, unsigned long pixel);
int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned int width, unsigned int height);
XImage* XGetImage(Display* display, Drawable d, int x, int y, unsigned int width,
                  unsigned int height, unsigned long plane_mask, int format);

// Fonts and text; text is UTF-8.
XFontStruct* XLoadQueryFont(Display* display, const char* name);
int XFreeFont(Display* display, XFontStruct* font_struct);
int XTextWidth(XFontStruct* font_struct, const char* string, int count);
// In X, y is the baseline and not the top of the text. To put the top at row 20 in a font with an
// ascent of 12, pass 32.
int XDrawString(Display* display, Drawable d, GC gc, int x, int y, const char* string, int length);
// Unlike XDrawString, X's image variant also paints the background colour behind the text, so
// changing text can be redrawn without clearing it first.
int XDrawImageString(Display* display, Drawable d, GC gc, int x, int y, const char* string,
                     int length);

// Keyboard lookups and colours.
int XLookupString(XKeyEvent* event, char* buffer_return, int bytes_buffer, KeySym* keysym_return,
                  XComposeStatus* status_in_out);
KeySym XLookupKeysym(XKeyEvent* key_event, int index);
// In Xlib the result is a shared static string, or null for an unknown keysym. It must not go to
// XFree, unlike the result of XGetAtomName.
char* XKeysymToString(KeySym keysym);
KeySym XStringToKeysym(const char* string);
// Takes the red, green and blue channels and fills in pixel; XQueryColor goes the other way, from
// pixel to channels.
Status XAllocColor(Display* display, Colormap colormap, XColor* screen_in_out);
int XQueryColor(Display* display, Colormap colormap, XColor* def_in_out);
Status XAllocNamedColor(Display* display, Colormap colormap, const char* color_name,
                        XColor* screen_def_return, XColor* exact_def_return);

// Events.
int XSync(Display* display, Bool discard);
int XPending(Display* display);
// Waits while the queue is empty, so a loop with other work to do checks XPending first.
// XPeekEvent also waits but leaves the event in the queue.
int XNextEvent(Display* display, XEvent* event_return);
int XPeekEvent(Display* display, XEvent* event_return);
// Returns False at once when nothing matches, instead of waiting. Being chosen by type, it also
// reaches ClientMessage, which XCheckMaskEvent cannot select.
Bool XCheckTypedEvent(Display* display, int event_type, XEvent* event_return);
Bool XCheckMaskEvent(Display* display, long event_mask, XEvent* event_return);

// Events sent by the application; only to the layer's own windows.
Status XSendEvent(Display* display, Window w, Bool propagate, long event_mask, XEvent* event_send);

// Window properties, kept by the layer. Format 32 data is an array of 32-bit longs. The data
// XGetWindowProperty returns (none for a missing property) is released with XFree and ends in
// an extra zero byte.
int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements);
int XGetWindowProperty(Display* display, Window w, Atom property, long long_offset,
                       long long_length, Bool delete_property, Atom req_type,
                       Atom* actual_type_return, int* actual_format_return,
                       unsigned long* nitems_return, unsigned long* bytes_after_return,
                       unsigned char** prop_return);
int XDeleteProperty(Display* display, Window w, Atom property);
// In four-byte units, as a server reports them; nothing limits the layer's requests.
long XMaxRequestSize(Display* display);
long XExtendedMaxRequestSize(Display* display);

// Selections. PRIMARY lives in the process. CLIPBOARD is the Win32 clipboard: owning it puts
// the owner's text there (the layer asks the owner for it with a SelectionRequest), and
// converting it while no window of the process owns it reads the clipboard's text.
int XSetSelectionOwner(Display* display, Atom selection, Window owner, Time time);
Window XGetSelectionOwner(Display* display, Atom selection);
int XConvertSelection(Display* display, Atom selection, Atom target, Atom property,
                      Window requestor, Time time);

// Child processes started by applications; handle is the child's Win32 process handle.
void wf_win32_register_child(int pid, void* handle);
// Children are identified by pid alone here and in the kill call; only registration takes the
// handle, as a void pointer so that callers need no Win32 types.
int wf_win32_child_exited(int pid, int* status);
int wf_win32_kill_child(int pid);

#ifdef __cplusplus
}
#endif

// Xlib's macro spellings of the accessors, so code written against either name compiles.
#define DefaultScreen(display) WFXDefaultScreen(display)
// Function-like macros expand only before an opening parenthesis, so a variable named RootWindow
// is untouched, but declaring a function of that name would be rewritten.
#define RootWindow(display, screen) WFXRootWindow(display, screen)
#define BlackPixel(display, screen) WFXBlackPixel(display, screen)
#define WhitePixel(display, screen) WFXWhitePixel(display, screen)
#define DefaultDepth(display, screen) WFXDefaultDepth(display, screen)
#define DefaultVisual(display, screen) WFXDefaultVisual(display, screen)
#define DefaultGC(display, screen) WFXDefaultGC(display, screen)
#define DefaultColormap(display, screen) WFXDefaultColormap(display, screen)
#define DisplayWidth(display, screen) WFXDisplayWidth(display, screen)
#define DisplayHeight(display, screen) WFXDisplayHeight(display, screen)
