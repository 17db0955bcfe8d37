// The names of every skin bitmap, in the order the skin loads them, shared by
// the loader and the generator of the built-in skin. The index of a name in
// its list is its slot in the loaded tables; the knob and switch list is also
// the mixer's sprite list, which display items index by number.
#pragma once

#include <cstdint>

// X(name, fallback): fallback 1 marks the bitmaps a Shades file may lack,
// which the built-in skin then supplies.
#define ZV_SKIN_NAMED_BITMAPS(X) \
    X(JUX_Main_Bkgrnd, 0) \
    X(JUX_Bkgrnd_01, 0) \
    X(JUX_Bkgrnd_02, 0) \
    X(JUX_Bkgrnd_03, 0) \
    X(JUX_BkPlate_01, 0) \
    X(JUX_Btn_01, 1) \
    X(JUX_TitleBar_Main_Beg, 0) \
    X(JUX_TitleBar_Main_Tile, 0) \
    X(JUX_TitleBar_Main_Sys, 0) \
    X(JUX_TitleBar_Main_Net_On, 1) \
    X(JUX_TitleBar_Main_Net_Off, 1) \
    X(JUX_TitleBar_Main_Net_Mode_View, 1) \
    X(JUX_TitleBar_Main_Live_Input_Mode, 1) \
    X(JUX_TitleBar_Beg, 0) \
    X(JUX_TitleBar_Tile, 0) \
    X(JUX_TitleBar_Close, 0) \
    X(JUX_TitleBar_Ok, 1) \
    X(JUX_TitleBar_Lock, 1) \
    X(Audio_MT_Client_X, 0) \
    X(Audio_MT_Client_Y, 0) \
    X(Audio_MT_Btn_Bar_X, 0) \
    X(Audio_MT_Btn_Bar_Y, 0) \
    X(Audio_MT_In_Track, 0) \
    X(Audio_MT_Rtn_Track, 0) \
    X(Audio_MT_Out_Track, 0) \
    X(Audio_MT_Mstr_Track, 0) \
    X(Audio_MT_Video_Track, 0) \
    X(Audio_MT_Control_Track, 0) \
    X(Audio_MT_Sw_Zoom_In, 0) \
    X(Audio_MT_Sw_Zoom_Out, 0) \
    X(Audio_MT_Sw_Record, 0) \
    X(Audio_MT_Sw_Sel, 0) \
    X(Audio_MT_Sw_Wv, 0) \
    X(Audio_MT_Sw_Aut, 0) \
    X(Audio_MT_Sw_Ofst, 0) \
    X(Audio_MT_Sw_Solo_Mode, 1) \
    X(Audio_MT_Sw_Sync_Wait, 1) \
    X(Audio_MT_Sw_Sync_Lock, 1) \
    X(Audio_MT_Sw_Stop, 0) \
    X(Audio_MT_Sw_Play, 0) \
    X(Audio_MT_Sw_Play_Mark, 0) \
    X(Audio_MT_Sw_Play_Loop, 0) \
    X(Audio_MT_Sw_Auto_Rewind, 0) \
    X(Audio_Reg_Client_Y, 0) \
    X(Audio_Reg_Btn_Bar_Y, 0) \
    X(Audio_FXChoices_Client_Y, 0) \
    X(Audio_FXChoices_Btn_Bar_Y, 0) \
    X(Audio_FXPrePatches_Client_Y, 0) \
    X(Audio_FXPrePatches_Btn_Bar_Y, 0) \
    X(Audio_FXPstPatches_Client_Y, 0) \
    X(Audio_FXPstPatches_Btn_Bar_Y, 0) \
    X(Audio_FXFResPatches_Client_Y, 0) \
    X(Audio_FXFResPatches_Btn_Bar_Y, 0) \
    X(Audio_AS_Btn_Bar_Y, 0) \
    X(Audio_MS_Btn_Bar_Y, 0) \
    X(Audio_PS_Btn_Bar_Y, 0) \
    X(Audio_BMS_Btn_Bar_Y, 0) \
    X(Audio_BMS_BkPlate_01, 0) \
    X(Audio_BMS_BkPlate_02, 0) \
    X(Audio_DirX_PropPage_Client_Y, 0) \
    X(Audio_DirX_PropPage_Btn_Bar_Y, 0) \
    X(Audio_DirX_PropPage_Bypass, 1) \
    X(Audio_Progress_BkPlate_01, 0) \
    X(Audio_Progress_Bar_01, 0) \
    X(Audio_Record_Meter, 0) \
    X(Audio_Record_Remote, 0) \
    X(Audio_Record_Remote_Sw_Stop, 0) \
    X(Audio_Record_Remote_Sw_SRP, 0) \
    X(Audio_Record_Remote_Sw_Rec, 0) \
    X(Audio_Record_Remote_Sw_RecRdy, 0) \
    X(Audio_SF_Client_X, 0) \
    X(Audio_SF_Btn_Bar_X, 0) \
    X(Audio_SF_Client_Y, 0) \
    X(Audio_SF_Btn_Bar_Y, 0) \
    X(Audio_SF_Sw_Record, 0) \
    X(Audio_SF_Sw_Lock, 0) \
    X(Audio_SF_SampleInfo_BkPlate, 0) \
    X(Audio_Library_Client_Y, 0) \
    X(Audio_Library_Btn_Bar_Y, 0) \
    X(Audio_AutoGallery_Client_Y, 1) \
    X(Audio_AutoGallery_Btn_Bar_Y, 1) \
    X(Audio_UserInput_Smpte, 1) \
    X(Audio_UserInput_Smpte_Sw_DefKey, 1) \
    X(Audio_UserInput_Smpte_Lock_Hrs, 1) \
    X(Audio_UserInput_Smpte_Lock_Mins, 1) \
    X(Audio_UserInput_Smpte_Lock_Secs, 1) \
    X(Audio_UserInput_Smpte_Lock_Frames, 1) \
    X(Audio_UserInput_Smpte_Lock_SFrames, 1) \
    X(Audio_UserInput_CtrlTrack, 1) \
    X(Audio_UserInput_ShowCtrl, 1) \
    X(Audio_CtrlTrack_Client_Y, 1) \
    X(Audio_CtrlTrack_Btn_Bar_Y, 1) \
    X(Audio_FileV_Client_Y, 1) \
    X(Audio_FileV_Btn_Bar_Y, 1) \
    X(Audio_ShowCtrl_Client_Y, 1) \
    X(Audio_ShowCtrl_Btn_Bar_Y, 1) \
    X(Audio_ShowCtrl_Show_Btn, 1) \
    X(Mixer_Popup_Fader, 1) \
    X(Mixer_Popup_Fader_Knob, 1)

// Each entry is a bare name with no fallback flag, because loadBitmaps lets every sprite come from
// the fallback library. Position is meaning here: Mixer_F_Chan_Fader_Knob_Yellow is 0,
// Mixer_F_Sw_Eq is 5 and Mixer_F_Sw_Mute is 16. An entry put in the middle shifts the number of
// each one after it, and display items that hold plain numbers would then draw the wrong sprite.
// Every line but the last needs its trailing backslash, or the list ends early.
#define ZV_SKIN_SPRITES(X) \
    X(Mixer_F_Chan_Fader_Knob_Yellow) \
    X(Mixer_F_Chan_Fader_Knob_Blue) \
    X(Mixer_F_Chan_Fader_Knob_Aqua) \
    X(Mixer_F_Chan_Fader_Knob_Red) \
    X(Mixer_F_Chan_Fader_Knob_LtRed) \
    X(Mixer_F_Sw_Eq) \
    X(Mixer_F_Sw_Dyn_Gate) \
    X(Mixer_F_Sw_Dyn_Comp) \
    X(Mixer_F_Sw_Fx_Pre_On) \
    X(Mixer_F_Sw_Fx_Pre_Bypass) \
    X(Mixer_F_Sw_Fx_Post_On) \
    X(Mixer_F_Sw_Fx_Post_Bypass) \
    X(Mixer_F_Sw_Fx_FRes_On) \
    X(Mixer_F_Sw_Fx_FRes_Bypass) \
    X(Mixer_F_Sw_Aux_On) \
    X(Mixer_F_Sw_Solo) \
    X(Mixer_F_Sw_Mute) \
    X(Mixer_Z_Chan_Fader_Knob_Yellow) \
    X(Mixer_Z_Chan_Fader_Knob_Blue) \
    X(Mixer_Z_Chan_Fader_Knob_Aqua) \
    X(Mixer_Z_Chan_Fader_Knob_Red) \
    X(Mixer_Z_Chan_Fader_Knob_LtRed) \
    X(Mixer_Z_Horz_Knob_Yellow) \
    X(Mixer_Z_Horz_Knob_Blue) \
    X(Mixer_Z_Horz_Knob_Red) \
    X(Mixer_Z_Horz_Knob_LtRed) \
    X(Mixer_Z_Horz_Knob_Aqua) \
    X(Mixer_Z_Horz_KnobSmall_Aqua) \
    X(Mixer_Z_Vert_Knob_Aqua) \
    X(Mixer_Z_XYPan_Pointer) \
    X(Mixer_Z_XYPan_Node_Cancel) \
    X(Mixer_Z_Sw_Phs_Swap_Mono) \
    X(Mixer_Z_Sw_Eq_Cut) \
    X(Mixer_Z_Sw_Eq_Reset) \
    X(Mixer_Z_Sw_Eq_In) \
    X(Mixer_Z_Sw_Dyn_KeyListen_On) \
    X(Mixer_Z_Sw_Dyn_Gate_Rvrs) \
    X(Mixer_Z_Sw_Dyn_Gate_On) \
    X(Mixer_Z_Sw_Dyn_Comp_On) \
    X(Mixer_Z_Sw_Aux_In) \
    X(Mixer_Z_Sw_Aux_Pst_Fdr) \
    X(Mixer_Z_Sw_Aux_Pst_Fx) \
    X(Mixer_Z_Sw_Out_Asgn_Odd) \
    X(Mixer_Z_Sw_Out_Asgn_Even) \
    X(Mixer_Z_Sw_XYPan_In) \
    X(Mixer_Z_Sw_Solo) \
    X(Mixer_Z_Sw_Mute) \
    X(Mixer_Z_Sw_Rtn_Phs_Swap_Mono) \
    X(Mixer_Z_Sw_Out_Phs_Swap_Mono) \
    X(Mixer_Z_Sw_Out_XYPan_Asgn) \
    X(Mixer_Z_Sw_Fx_On) \
    X(Mixer_Z_Sw_Fx_Bypass) \
    X(Mixer_Z_Sw_Fx_FinalRes_On) \
    X(Mixer_Z_Sw_Fx_FinalRes_Bypass)

namespace skin {

// The values follow the list from 0, so JUX_Main_Bkgrnd is 0 and JUX_Btn_01 is 5, and kNamedCount
// lands one past the last name. The enum is unscoped, so a value can index named and namedInfo
// without a cast.
enum Named : std::int32_t {
// The flag is dropped here and taken up again by kNamedFallback. The comma belongs to the macro,
// so kNamedCount can follow the expansion directly. The #undef is needed because the same macro
// name is defined again below with a single parameter.
#define ZV_SKIN_ENUM(name, fallback) name,
    ZV_SKIN_NAMED_BITMAPS(ZV_SKIN_ENUM)
#undef ZV_SKIN_ENUM
    kNamedCount
};

// Both enums are unscoped and put their names straight into namespace skin, so a name may stand in
// one list or the other but not in both. kSpriteCount sizes the sprite handles, their descriptions
// and kSpriteNames.
enum Sprite : std::int32_t {
#define ZV_SKIN_ENUM(name) name,
    ZV_SKIN_SPRITES(ZV_SKIN_ENUM)
#undef ZV_SKIN_ENUM
    kSpriteCount
};

// The # operator turns the list entry itself into the string, so the name asked of the skin
// library is spelled exactly like the enumerator. Renaming an entry therefore also changes which
// bitmap is requested.
inline constexpr const char* kNamedNames[kNamedCount] = {
#define ZV_SKIN_NAME(name, fallback) #name,
    ZV_SKIN_NAMED_BITMAPS(ZV_SKIN_NAME)
#undef ZV_SKIN_NAME
};
// Runs parallel to kNamedNames: index 1, JUX_Bkgrnd_01, is false and index 5, JUX_Btn_01, is true.
// loadBitmaps passes the value on as mayFallBack, so a false entry missing from a Shades file
// makes the whole load fail.
inline constexpr bool kNamedFallback[kNamedCount] = {
#define ZV_SKIN_FALLBACK(name, fallback) fallback != 0,
    ZV_SKIN_NAMED_BITMAPS(ZV_SKIN_FALLBACK)
#undef ZV_SKIN_FALLBACK
};
// Built from the same list as Sprite, so kSpriteNames[n] is the name of the sprite with value n
// without a second list to keep in step.
inline constexpr const char* kSpriteNames[kSpriteCount] = {
#define ZV_SKIN_NAME(name) #name,
    ZV_SKIN_SPRITES(ZV_SKIN_NAME)
#undef ZV_SKIN_NAME
};

// Module strips by view (Full, Zoom, Wide) and channel kind (input, return, output).
inline constexpr const char* kModuleStripNames[3][3] = {
    {"Mixer_F_Module_Input", "Mixer_F_Module_Rtn", "Mixer_F_Module_Output"},
    {"Mixer_Z_Module_Input", "Mixer_Z_Module_Rtn", "Mixer_Z_Module_Output"},
    {"Mixer_W_Module_Input", "Mixer_W_Module_Rtn", "Mixer_W_Module_Output"},
};
// Also sizes the meter handles and descriptions in SkinBitmaps, so it has to grow together with
// the name list.
inline constexpr std::int32_t kMeterCount = 5;
// These are loaded without a fallback, so a Shades file must hold all five.
inline constexpr const char* kMeterNames[kMeterCount] = {"Mixer_F_Meter", "Mixer_F_Meter_Mono", "Mixer_Z_Meter",
                                                          "Mixer_Z_Meter_Mono", "Mixer_Z_Meter_Dyn_GR"};
// Index 0 is Full and 1 is Zoom. There is no entry for the Wide view, since deriveMetrics places
// the Zoom, exploded and Wide strips by the height of entry 1.
inline constexpr const char* kMixerClientNames[2] = {"Mixer_F_Client_Y", "Mixer_Z_Client_Y"};

// Glyphs "0"-"9", ":", ".", "<", ">", "-", "+"; names carry the index without leading zeros.
inline constexpr std::int32_t kLedGlyphCount = 16;
// Takes the glyph index itself, from 0: the digit 3 is "LED_Green_S_3" and the colon, index 10, is
// "LED_Green_S_10". The argument must be unsigned to match %u.
inline constexpr const char* kLedSmallFormat = "LED_Green_S_%u";
inline constexpr const char* kLedMediumFormat = "LED_Green_M_%u";
// Numbered 01 to 20; for each number normal, selected and automation in that order.
inline constexpr std::int32_t kTextureCount = 20;
// The first index is the look, as in SkinBitmaps::textures. The number in the name is one more
// than the slot, so slot 0 of the selected look is "MTEntry_Texture_Sel_01" and slot 19 is
// "MTEntry_Texture_Sel_20".
inline constexpr const char* kTextureFormats[3] = {"MTEntry_Texture_%02u", "MTEntry_Texture_Sel_%02u",
                                                    "MTEntry_Texture_Auto_%02u"};

}  // namespace skin
