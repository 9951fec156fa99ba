#pragma once
// Strings (107-115), Brass (116-121), Pad (122-130), Drone (131-140) and FX (141-152).
#include "dravik/src/presets/preset_design.hpp"

namespace dravik::design {

constexpr void design_strings(PresetArray& t) {
  {  // 107 "Bowed Cello": gut strings, a big wooden body, vibrato settling in
    Preset& p = t[107];
    voice(p, X::Bow, Sh::String, Mat::Nylon);  // a bow on a gut string
    p.form = 0.1f;              // stiffer wire: stretched partials
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.45f;          // rings longer
    p.attack = 0.06f;           // a soft onset
    p.release_damp = 0.6f;      // damped when the key lifts
    vibrato(p, 1, 0.012f, 5.5f, 0.35f);  // vibrato fading in
    body(p, Bd::Wood, 0.7f, 1.5f);  // a wooden body, large
    p.gain_db = 0.6f;           // level trim: the bow is quieter than a strike
    p.fx.eq_lcut = 40.0f;       // keep the low fundamental
  }
  {  // 108 "Fiddle": steel strings, a small body, a quick vibrato
    Preset& p = t[108];
    voice(p, X::Bow, Sh::String, Mat::Steel);  // a bow on a steel string
    p.hardness = 0.4f;          // light bow pressure: more would lock the steel string
    p.tone = 0.1f;              // upper partials forward
    p.mode_count = 32;          // a rich spectrum
    p.attack = 0.03f;           // a soft onset
    p.release_damp = 0.6f;      // damped when the key lifts
    vibrato(p, 1, 0.014f, 6.0f, 0.3f);  // vibrato fading in
    body(p, Bd::Wood, 0.7f, 0.8f);  // a wooden body, small
    p.gain_db = 1.6f;           // level trim: the bow is quieter than a strike
  }
  {  // 109 "Bowed Vibes": a bass bow drawn across vibraphone bars
    Preset& p = t[109];
    voice(p, X::Bow, Sh::Bar, Mat::Steel);  // a bow on a steel bar
    p.form = 1.0f;              // bars tuned 1:4:10
    p.hardness = 0.4f;          // less bow pressure: rounder tone
    p.attack = 0.3f;            // the bar takes a moment to speak
    body(p, Bd::Tube, 0.5f, 1.0f);  // a resonating tube
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = 18.6f;          // level trim: the bow is quieter than a strike
  }
  {  // 110 "Viola da Gamba": gut strings, played straight and a little veiled
    Preset& p = t[110];
    voice(p, X::Bow, Sh::String, Mat::Nylon);  // a bow on a gut string
    p.hardness = 0.45f;         // less bow pressure: rounder tone
    p.tone = -0.1f;             // weight in the lower partials
    p.mode_count = 24;          // a rich spectrum
    p.attack = 0.05f;           // a soft onset
    p.release_damp = 0.5f;      // damped when the key lifts
    body(p, Bd::Wood, 0.7f, 1.3f);  // a wooden body, large
    reverb(p, ReverbType::Room, 0.2f, 0.5f);  // a small room
    p.gain_db = 7.3f;           // level trim: the bow is quieter than a strike
  }
  {  // 111 "Col Legno Section": a section drawing the wood of the bow across the strings
    Preset& p = t[111];
    voice(p, X::Scrape, Sh::String, Mat::Nylon);  // wood on gut: a dry, grainy friction
    p.hardness = 0.4f;          // less grit: rounder tone
    p.mode_count = 24;          // a rich spectrum
    chorus(p, 0.4f, 0.5f, 6.0f);  // many players
    body(p, Bd::Wood, 0.6f, 1.3f);  // a wooden body, large
    p.gain_db = 9.4f;           // level trim: scraping is quieter than a strike
  }
  {  // 112 "Hurdy Gurdy": a rosined wheel on melody and drone strings
    Preset& p = t[112];
    voice(p, X::Bow, Sh::String, Mat::Steel);  // a bow on a steel string
    p.hardness = 0.4f;          // the wheel grips lightly: harder would lock the string
    p.tone = 0.2f;              // upper partials forward
    p.mode_count = 32;          // a rich spectrum
    p.detune = 10.0f;           // the drone strings alongside
    body(p, Bd::Wood, 0.7f, 1.0f);  // a wooden body
    p.gain_db = 2.1f;           // level trim: the bow is quieter than a strike
  }
  {  // 113 "Erhu": two silk strings over a skin-covered tube, a wide singing vibrato
    Preset& p = t[113];
    voice(p, X::Bow, Sh::String, Mat::Nylon);  // a bow on a gut string
    p.mode_count = 24;          // a rich spectrum
    vibrato(p, 1, 0.02f, 5.5f, 0.25f);  // vibrato fading in
    body(p, Bd::Tube, 0.7f, 0.8f);  // the resonator tube
    p.gain_db = 0.7f;           // level trim: the bow is quieter than a strike
  }
  {  // 114 "Bowed Psaltery": a bow on the pins of a triangular zither
    Preset& p = t[114];
    voice(p, X::Bow, Sh::String, Mat::Steel);  // a bow on a steel string
    p.hardness = 0.4f;          // less bow pressure: rounder tone
    p.mode_count = 24;          // a rich spectrum
    p.attack = 0.1f;            // swells in
    body(p, Bd::Wood, 0.6f, 1.0f);  // a wooden body
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = 7.9f;           // level trim: the bow is quieter than a strike
  }
  {  // 115 "String Ensemble": many bows, slow to rise, spread wide
    Preset& p = t[115];
    voice(p, X::Bow, Sh::String, Mat::Nylon);  // a bow on a gut string
    p.mode_count = 24;          // a rich spectrum
    p.attack = 0.4f;            // swells in
    p.release_damp = 0.4f;      // damped when the key lifts
    p.detune = 20.0f;           // no two players exactly in tune
    vibrato(p, 1, 0.008f, 5.0f, 0.5f);  // vibrato fading in
    chorus(p, 0.45f, 0.4f, 7.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Hall, 0.3f, 0.8f);  // a hall
    p.gain_db = 14.6f;          // level trim: the bow is quieter than a strike
  }
}

constexpr void design_brass(PresetArray& t) {
  {  // 116 "Lip Horn": buzzing lips into a flared horn
    Preset& p = t[116];
    voice(p, X::Reed, Sh::Tube, Mat::Bronze);  // a reed on a bronze tube
    p.form = 1.0f;              // the flare brings the full harmonic series
    p.hardness = 0.6f;          // more reed opening: brighter tone
    p.mode_count = 24;          // a rich spectrum
    p.attack = 0.04f;           // a soft onset
    body(p, Bd::Tube, 0.5f, 1.2f);  // a resonating tube, large
    p.gain_db = 4.8f;           // level trim for the reed
  }
  {  // 117 "Muted Trumpet": a trumpet into a mute the player works by pressure
    Preset& p = t[117];
    voice(p, X::Reed, Sh::Tube, Mat::Bronze);  // a reed on a bronze tube
    p.form = 1.0f;              // open tube: all harmonics
    p.hardness = 0.8f;          // more reed opening: brighter tone
    p.mode_count = 32;          // a rich spectrum
    p.fx.filter_mode = u8(FilterMode::Bandpass);  // the mute
    p.fx.filter_cutoff = 1400.0f;  // a nasal band
    p.fx.filter_res = 0.5f;     // a little ring in the mute
    p.fx.filter_mix = 0.8f;     // mostly muted
    route(p, 1, Src::Aftertouch, Dst::FxFilterCutoff, 0.3f);  // pressure opens the mute
    vibrato(p, 2, 0.005f, 5.5f, 0.4f);  // vibrato fading in
    p.gain_db = 8.4f;           // level trim for the reed
  }
  {  // 118 "Conch Shell": a spiral shell blown like a horn
    Preset& p = t[118];
    voice(p, X::Reed, Sh::Tube, Mat::Stone);  // lips on a shell, closed at the tip: odd harmonics
    p.mode_count = 10;          // a fuller spectrum
    p.damping = 0.4f;           // rings longer
    body(p, Bd::Tube, 0.6f, 1.3f);  // a resonating tube, large
    reverb(p, ReverbType::Hall, 0.3f, 0.8f);  // a hall
    p.gain_db = 11.6f;          // level trim for the reed
  }
  {  // 119 "Alphorn": a long wooden horn across a valley
    Preset& p = t[119];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // a reed on a wood tube
    p.form = 1.0f;              // open tube: all harmonics
    p.hardness = 0.4f;          // soft lips
    p.tone = -0.15f;            // weight in the lower partials
    p.mode_count = 16;          // a fuller spectrum
    body(p, Bd::Tube, 0.6f, 2.0f);  // a resonating tube, large
    reverb(p, ReverbType::Hall, 0.35f, 0.9f);  // the valley
    p.gain_db = 9.6f;           // level trim for the reed
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
  }
  {  // 120 "Filter Brass": a bright brass section through a low-pass on the mod wheel
    Preset& p = t[120];
    voice(p, X::Reed, Sh::Tube, Mat::Bronze);  // a reed on a bronze tube
    p.form = 1.0f;              // open tube: all harmonics
    p.hardness = 0.85f;         // more reed opening: brighter tone
    p.mode_count = 32;          // a rich spectrum
    p.fx.filter_cutoff = 900.0f;  // closed down with the wheel off
    p.fx.filter_res = 0.35f;    // a touch of edge at the cutoff
    p.fx.filter_mix = 1.0f;     // all through the filter
    route(p, 1, Src::ModWheel, Dst::FxFilterCutoff, 0.4f);  // the wheel opens the section
    adsr(p.env1, 0.06f, 0.4f, 0.3f, 0.3f);  // a quick rise, settling lower
    route(p, 2, Src::Env1, Dst::FxFilterCutoff, 0.2f);      // a blare on every note
    p.gain_db = -1.6f;          // level trim: as loud as the other brass
  }
  {  // 121 "Growl Trombone": a trombone growled through the throat, more on the wheel
    Preset& p = t[121];
    voice(p, X::Reed, Sh::Tube, Mat::Bronze);  // a reed on a bronze tube
    p.form = 1.0f;              // open tube: all harmonics
    p.hardness = 0.75f;         // more reed opening: brighter tone
    p.mode_count = 32;          // a rich spectrum
    p.fx.dist_mix = 0.5f;       // half dirty
    p.fx.dist_drive = 3.0f;     // driven into the throat
    route(p, 1, Src::ModWheel, Dst::FxDistDrive, 0.5f);  // the growl
    body(p, Bd::Tube, 0.5f, 1.4f);  // a resonating tube, large
    p.gain_db = 3.9f;           // level trim for the reed
  }
}

constexpr void design_pads(PresetArray& t) {
  {  // 122 "Shimmer Pad": glass held by a loop that climbs a little on every pass
    Preset& p = t[122];
    voice(p, X::Noise, Sh::Bowl, Mat::Glass);  // a noise burst on a glass bowl
    p.hardness = 1.0f;          // the longest, softest burst: enough to fill the loop
    p.damping = 0.25f;          // the glass rings on under the loop, so the pad holds while the key does
    p.attack = 0.8f;            // swells in
    loop_locked(p, 0.9f, 1.0f);  // a loop at the note's period
    p.shift = 30.0f;            // the shimmer
    p.loop_lp = 6000.0f;        // the shimmer keeps its sparkle
    chorus(p, 0.25f, 0.3f, 6.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Hall, 0.45f, 0.9f);  // a hall
    p.gain_db = -3.0f;          // level trim: as loud as the other pads
  }
  {  // 123 "Glass Pad": a bowed glass sheet fading in
    Preset& p = t[123];
    voice(p, X::Bow, Sh::Plate, Mat::Glass);  // a bow on a glass plate
    p.form = 0.5f;              // a longer plate
    p.hardness = 0.3f;          // less bow pressure: rounder tone
    p.mode_count = 16;          // a fuller spectrum
    p.attack = 0.9f;            // swells in
    chorus(p, 0.35f, 0.3f, 6.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Hall, 0.4f, 0.85f);  // a hall
    p.gain_db = 15.9f;          // level trim: the bow is quieter than a strike
  }
  {  // 124 "Void Pad": dark wind in a stone pipe, far away
    Preset& p = t[124];
    voice(p, X::Air, Sh::Tube, Mat::Stone);  // an air jet on a stone tube
    p.form = 0.5f;              // half-open: uneven partials
    p.hardness = 0.6f;          // more breath: brighter tone
    p.tone = -0.5f;             // weight in the lower partials
    p.mode_count = 12;          // a fuller spectrum
    p.attack = 1.5f;            // swells in
    reverb(p, ReverbType::Hall, 0.5f, 1.0f);  // a hall
    delay(p, DelayType::Tape, 0.25f, 0.6f, 0.5f);  // worn tape echoes
    p.gain_db = 14.7f;          // level trim: the air jet is quiet
  }
  {  // 125 "Sub-Octave Glass": a glass bowl whose loop rings an octave below
    Preset& p = t[125];
    voice(p, X::Impulse, Sh::Bowl, Mat::Glass);  // an impulse on a glass bowl
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.attack = 0.3f;            // swells in
    loop_locked(p, 0.9f, 2.0f);  // two periods long: the octave below sings
    reverb(p, ReverbType::Hall, 0.35f, 0.8f);  // a hall
    p.gain_db = -15.7f;         // level trim: as loud as the other pads
  }
  {  // 126 "Octave Choir": breathy voices with the octave above singing along
    Preset& p = t[126];
    voice(p, X::Air, Sh::Tube, Mat::Steel);  // an air jet on a steel tube
    p.form = 1.0f;              // open tube: all harmonics
    p.mode_count = 16;          // a fuller spectrum
    p.attack = 0.5f;            // swells in
    loop_locked(p, 0.5f, 0.5f);  // half a period: the octave above
    vibrato(p, 1, 0.006f, 5.0f, 0.5f);  // vibrato fading in
    chorus(p, 0.4f, 0.5f, 7.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Hall, 0.35f, 0.85f);  // a hall
    p.gain_db = 15.4f;          // level trim: the air jet is quiet
  }
  {  // 127 "Tidal Shift": a steel sheet washed in a slowly turning, shifting loop
    Preset& p = t[127];
    voice(p, X::Noise, Sh::Plate, Mat::Steel);  // a noise burst on a steel plate
    p.hardness = 1.0f;          // the longest burst: enough to fill the loop
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.3f;           // the sheet rings on under the loop, so the pad holds while the key does
    p.attack = 1.0f;            // swells in
    loop_free(p, 0.9f, 40.0f);  // a loop of fixed length
    p.shift = 1.5f;             // the water creeping
    p.shift_lower = 0.5f;       // both sidebands: it rises and falls at once
    p.lfo1_rate = 0.08f;        // a tide every twelve seconds or so
    route(p, 1, Src::Lfo1, Dst::FeedbackAmount, 0.1f);  // the tide
    reverb(p, ReverbType::Hall, 0.4f, 0.9f);  // a hall
    p.gain_db = -7.2f;          // level trim: as loud as the other pads
  }
  {  // 128 "Leslie Glass": bowed glass through a slow rotating speaker
    Preset& p = t[128];
    voice(p, X::Bow, Sh::Bowl, Mat::Glass);  // a bow on a glass bowl
    p.hardness = 0.0f;          // the lightest bow: the glass keeps singing, at its note
    p.attack = 0.4f;            // swells in
    p.fx.rotary_mix = 0.7f;     // at the slow speed
    reverb(p, ReverbType::Room, 0.2f, 0.6f);  // a small room
    p.gain_db = 11.0f;           // level trim: the bow is quieter than a strike
  }
  {  // 129 "Wheel Swell": strings that rise only as the mod wheel comes up
    Preset& p = t[129];
    voice(p, X::Bow, Sh::String, Mat::Nylon);  // a bow on a gut string
    p.hardness = 0.45f;         // less bow pressure: rounder tone
    p.mode_count = 24;          // a rich spectrum
    p.level = 0.3f;             // a whisper with the wheel down
    route(p, 1, Src::ModWheel, Dst::Level, 1.0f);  // the swell
    p.attack = 0.5f;            // swells in
    chorus(p, 0.3f, 0.4f, 6.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Hall, 0.35f, 0.8f);  // a hall
    p.gain_db = 13.5f;          // level trim: the bow is quieter than a strike
  }
  {  // 130 "Cloud Chamber": glass fog, echoes drifting through it
    Preset& p = t[130];
    voice(p, X::Air, Sh::Plate, Mat::Glass);  // an air jet on a glass plate
    p.form = 0.6f;              // a longer plate
    p.hardness = 0.4f;          // less breath: rounder tone
    p.mode_count = 32;          // a rich spectrum
    p.attack = 1.2f;            // swells in
    p.spread = 0.9f;            // partials spread across the stereo field
    loop_free(p, 0.6f, 45.0f);  // a loop of fixed length
    p.loop_lp = 3000.0f;        // the fog softens on each pass
    delay(p, DelayType::PingPong, 0.3f, 0.5f, 0.55f);  // echoes bouncing left and right
    reverb(p, ReverbType::Hall, 0.55f, 1.0f);  // a hall
    p.gain_db = 24.0f;          // level trim: the air jet is quiet
  }
}

constexpr void design_drones(PresetArray& t) {
  {  // 131 "Sitar Drone": a buzzing bridge keeping the string alive
    Preset& p = t[131];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.8f;          // a hard contact: bright attack
    p.mode_count = 40;          // a dense cloud of partials
    loop_locked(p, 0.9f, 1.0f);  // a loop at the note's period
    p.loop_drive = 0.25f;       // the buzz of the flat bridge
    p.loop_lp = 5000.0f;        // the buzz keeps its bite
    body(p, Bd::Wood, 0.6f, 1.5f);  // a wooden body, large
    reverb(p, ReverbType::Room, 0.2f, 0.6f);  // a small room
    p.gain_db = -1.2f;          // level trim: as loud as the other drones
  }
  {  // 132 "Cathedral Drone": a reed organ pipe in a vast stone space
    Preset& p = t[132];
    voice(p, X::Reed, Sh::Tube, Mat::Steel);  // a reed on a steel tube
    p.form = 1.0f;              // open pipe
    p.hardness = 0.55f;         // more reed opening: brighter tone
    p.mode_count = 24;          // a rich spectrum
    p.attack = 1.0f;            // swells in
    reverb(p, ReverbType::Hall, 0.6f, 1.0f);  // a hall
    p.gain_db = 17.1f;          // level trim for the reed
    p.fx.eq_lcut = 25.0f;       // keep the low fundamental
  }
  {  // 133 "Air Drone": wind over a bronze bowl, fed back through a slow loop
    Preset& p = t[133];
    p.exciter = u8(Exciter::Air);       // a steady wind
    p.shape = u8(ResonatorShape::Bowl);  // across a bowl
    p.material = u8(Material::Bronze);  // of bronze: a long ring
    p.loop_mode = u8(LoopMode::Free);  // the loop keeps its own length whatever the note
    p.gain_db = 24.0f;          // level trim: the air jet is quiet
    p.level = 1.6f;             // a strong wind
    p.loop_amount = 0.518f;     // the bowl feeding itself
    p.loop_delay = 30.0f;       // a slow, airy return
    p.glide = 0.2f;             // the pitch lifts a little as the bowl fills
    p.glide_time = 0.4f;        // the lift follows the bowl slowly
    p.attack = 0.8f;            // the wind rises slowly
    p.spread = 0.8f;            // and fills the stereo field
    p.fx.chorus_mix = 0.25f;    // a slow chorus
    p.fx.reverb_mix = 0.25f;    // and some room
    route(p, 1, Src::Lfo1, Dst::Strike, 0.1f);  // the wind wanders over the rim
  }
  {  // 134 "Didgeridoo": buzzing lips in a long hollow trunk, the mouth shaping the drone
    Preset& p = t[134];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // closed at the mouth
    p.hardness = 0.6f;          // more reed opening: brighter tone
    p.mode_count = 16;          // a fuller spectrum
    loop_locked(p, 0.3f, 1.0f);  // a loop at the note's period
    p.fx.eq_mgain = 8.0f;       // the mouth's formant
    p.fx.eq_mq = 3.0f;          // a narrow vowel
    p.fx.eq_mfreq = 600.0f;     // around an open "aw"
    p.lfo1_rate = 0.3f;         // the mouth shapes slowly
    route(p, 1, Src::Lfo1, Dst::FxEqMidFreq, 0.15f);  // the formant wandering
    p.gain_db = 11.2f;          // level trim: as loud as the other drones
    p.fx.eq_lcut = 25.0f;       // keep the low fundamental
  }
  {  // 135 "Bowed Gong": a bow on the rim of a large gong
    Preset& p = t[135];
    voice(p, X::Bow, Sh::Disc, Mat::Bronze);  // a bow on a bronze disc
    p.hardness = 0.02f;         // the lightest bow: the gong sings its note; pressing harder makes it roar
    p.level = 2.0f;             // a fast bow: the big plate needs it to speak
    p.strike = 0.35f;           // the bow a little way in from the rim
    p.mode_count = 32;          // a rich spectrum
    p.detune = 10.0f;           // partials drifting apart
    p.attack = 0.8f;            // swells in
    reverb(p, ReverbType::Hall, 0.4f, 0.9f);  // a hall
    p.gain_db = 24.0f;          // level trim: the bow is quieter than a strike
  }
  {  // 136 "Feedback Bowl": a struck bowl fed back into itself until it sings
    Preset& p = t[136];
    voice(p, X::Mallet, Sh::Bowl, Mat::Bronze);  // a mallet on a bronze bowl
    p.hardness = 0.4f;          // a soft contact: round attack
    loop_locked(p, 0.95f, 1.0f);  // a loop at the note's period
    p.loop_drive = 0.1f;        // the loop saturates
    reverb(p, ReverbType::Hall, 0.25f, 0.7f);  // a hall
    p.gain_db = 3.6f;           // level trim: as loud as the other drones
  }
  {  // 137 "Tanpura": four plucked strings over a buzzing bridge, never fading
    Preset& p = t[137];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 48;          // a dense cloud of partials
    p.detune = 4.0f;            // partials held in tune
    loop_locked(p, 0.88f, 1.0f);  // a loop at the note's period
    p.loop_drive = 0.3f;        // the jawari buzz
    body(p, Bd::Wood, 0.6f, 1.8f);  // the gourd
    p.gain_db = -3.8f;          // level trim: as loud as the other drones
  }
  {  // 138 "Overtone Singer": one drone whose overtones are picked out one by one
    Preset& p = t[138];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // a reed on a wood tube
    p.form = 1.0f;              // open tube: all harmonics
    p.hardness = 0.6f;          // more reed opening: brighter tone
    p.mode_count = 32;          // a rich spectrum
    p.pickup_mix = 1.0f;        // heard at one point of the tube
    p.lfo1_rate = 0.2f;         // one sweep every five seconds
    route(p, 1, Src::Lfo1, Dst::Pickup, 0.2f);  // the tongue sweeping the overtones
    loop_locked(p, 0.3f, 1.0f);  // a loop at the note's period
    reverb(p, ReverbType::Hall, 0.3f, 0.8f);  // a hall
    p.gain_db = 6.6f;           // level trim: as loud as the other drones
  }
  {  // 139 "Machine Hum": a steel panel buzzing with mains hum, its note set by the key
    Preset& p = t[139];
    voice(p, X::Scrape, Sh::Plate, Mat::Steel);  // a steel panel rattling against its frame
    p.form = 0.2f;              // a longer plate
    p.hardness = 0.4f;          // a fine, even rattle
    p.strike = 0.06f;           // rattling at the panel's edge, where its lowest mode speaks alone
    p.tone = -0.2f;             // weight in the lower partials
    p.mode_count = 24;          // a rich spectrum
    loop_free(p, 0.5f, 16.7f);  // one period of 60 Hz mains colours the panel's note
    p.loop_drive = 0.3f;        // the loop saturates
    p.gain_db = 23.0f;          // level trim: scraping is quieter than a strike
  }
  {  // 140 "Fifth Drone": a bowed string with the fifth below sounding along
    Preset& p = t[140];
    voice(p, X::Bow, Sh::String, Mat::Nylon);  // a bow on a gut string
    p.mode_count = 24;          // a rich spectrum
    p.attack = 0.5f;            // swells in
    loop_locked(p, 0.5f, 1.5f);  // one and a half periods: the fifth below
    reverb(p, ReverbType::Hall, 0.35f, 0.85f);  // a hall
    p.gain_db = 18.0f;          // level trim: the bow is quieter than a strike
  }
}

constexpr void design_fx(PresetArray& t) {
  {  // 141 "Spring Reverb": a coil spring kicked, chirping down its length
    Preset& p = t[141];
    voice(p, X::Impulse, Sh::String, Mat::Steel);  // an impulse on a steel string
    p.form = 1.0f;              // stiffer wire: stretched partials
    p.stiffness = 1.0f;         // the coil spreads its partials: the chirp
    p.hardness = 0.9f;          // a hard contact: bright attack
    p.mode_count = 48;          // a dense cloud of partials
    p.damping = 0.35f;          // rings longer
    loop_free(p, 0.6f, 35.0f);  // the echo returning from the far end
    p.loop_lp = 4000.0f;        // the spring darkens as it echoes
    p.loop_hp = 200.0f;         // the thin spring carries no lows
    p.gain_db = -3.7f;          // level trim: as loud as the other effects
  }
  {  // 142 "Scrape Metal": a file dragged over sheet metal
    Preset& p = t[142];
    voice(p, X::Scrape, Sh::Plate, Mat::Steel);  // a scraper on a steel plate
    p.hardness = 0.9f;          // more grit: brighter tone
    p.mode_count = 48;          // a dense cloud of partials
    body(p, Bd::Metal, 0.5f, 1.0f);  // a metal shell
    p.gain_db = 13.8f;          // level trim: scraping is quieter than a strike
  }
  {  // 143 "Bowed Cymbal": a bow on a cymbal's edge, screaming into its highs
    Preset& p = t[143];
    voice(p, X::Bow, Sh::Disc, Mat::Bronze);  // a bow on a bronze disc
    p.hardness = 0.3f;          // light bow pressure: more would lock the cymbal
    p.mode_count = 48;          // a dense cloud of partials
    p.detune = 15.0f;           // partials drifting apart
    p.crash = 0.3f;             // energy climbing into the upper partials
    loop_free(p, 0.3f, 13.0f);  // a loop of fixed length
    reverb(p, ReverbType::Hall, 0.3f, 0.8f);  // a hall
    p.gain_db = 22.2f;          // level trim: the bow is quieter than a strike
  }
  {  // 144 "Waterphone": bowed rods on a steel bowl with water sloshing inside
    Preset& p = t[144];
    voice(p, X::Bow, Sh::Tine, Mat::Steel);  // form 0: rods fixed at one end
    p.hardness = 0.6f;          // more bow pressure: brighter tone
    p.mode_count = 12;          // a fuller spectrum
    p.glide = 0.4f;             // pitch rides the energy
    p.lfo1_rate = 0.6f;         // a slow slosh
    route(p, 1, Src::Lfo1, Dst::Pitch, 0.02f);  // the water moving the pitch
    body(p, Bd::Metal, 0.5f, 1.2f);  // a metal shell, large
    reverb(p, ReverbType::Hall, 0.4f, 0.9f);  // a hall
    p.gain_db = 18.4f;          // level trim: the bow is quieter than a strike
  }
  {  // 145 "Scraped String": a pick scraped down a wound string
    Preset& p = t[145];
    voice(p, X::Scrape, Sh::String, Mat::Steel);  // a scraper on a steel string
    p.hardness = 0.5f;          // the winding's ridges, not so rough that they bury the string
    p.mode_count = 32;          // a rich spectrum
    body(p, Bd::Wood, 0.4f, 1.3f);  // a wooden body, large, under the string
    p.gain_db = 7.1f;          // level trim: scraping is quieter than a strike
  }
  {  // 146 "Comb Metal": a metal tap through a tight comb of its own echoes
    Preset& p = t[146];
    voice(p, X::Impulse, Sh::Plate, Mat::Steel);  // an impulse on a steel plate
    p.hardness = 0.8f;          // a hard contact: bright attack
    p.mode_count = 32;          // a rich spectrum
    loop_free(p, 0.75f, 3.0f);  // a loop of fixed length
    p.loop_comb = 1.0f;         // the loop feeds only itself: a pure comb
    p.loop_lp = 8000.0f;        // a bright comb
    p.gain_db = -7.5f;          // level trim: as loud as the other effects
  }
  {  // 147 "Shift Bells": bells whose echo slides from a shifted clang back into tune
    Preset& p = t[147];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    loop_locked(p, 0.6f, 1.0f);  // a loop at the note's period
    p.shift = 200.0f;           // each pass comes back 200 Hz higher: a clang
    p.shift_time = 2.0f;        // the shift falls away over a couple of seconds
    reverb(p, ReverbType::Hall, 0.3f, 0.8f);  // a hall
    p.gain_db = -9.0f;          // level trim: as loud as the other effects
  }
  {  // 148 "Plastic Rattle": beads in a plastic shell
    Preset& p = t[148];
    voice(p, X::Noise, Sh::Membrane, Mat::Plastic);  // a noise burst on a plastic membrane
    p.hardness = 0.2f;          // a soft contact: round attack
    p.mode_count = 16;          // a fuller spectrum
    loop_free(p, 0.5f, 8.0f);   // the beads bouncing back
    p.loop_drive = 0.4f;        // the loop saturates
    p.lfo2_rate = 12.0f;        // a rapid rattle
    p.lfo2_shape = u8(Lfo::SampleHold);  // a new bead each time
    route(p, 1, Src::Lfo2, Dst::Strike, 0.4f);  // every bead lands elsewhere
    p.gain_db = 14.7f;          // level trim: as loud as the other effects
  }
  {  // 149 "Sample-Hold Rain": glass drops at random pitches, echoing
    Preset& p = t[149];
    voice(p, X::Impulse, Sh::Bowl, Mat::Glass);  // an impulse on a glass bowl
    p.hardness = 0.9f;          // a hard contact: bright attack
    p.mode_count = 6;           // a plainer tone
    p.spread = 0.9f;            // partials spread across the stereo field
    p.lfo1_rate = 8.0f;         // a new drop eight times a second
    p.lfo1_shape = u8(Lfo::SampleHold);  // each drop held at its own pitch
    route(p, 1, Src::Lfo1, Dst::Pitch, 0.5f);   // a random pitch for every drop
    route(p, 2, Src::Lfo1, Dst::Strike, 0.3f);  // and lands somewhere else on the glass
    loop_free(p, 0.3f, 9.0f);   // a loop of fixed length
    delay(p, DelayType::PingPong, 0.35f, 0.25f, 0.5f);  // echoes bouncing left and right
    p.gain_db = -2.2f;          // level trim: as loud as the other effects
  }
  {  // 150 "Jet Cymbal": a cymbal wash through a deep flanger
    Preset& p = t[150];
    voice(p, X::Noise, Sh::Disc, Mat::Bronze);  // a noise burst on a bronze disc
    p.mode_count = 48;          // a dense cloud of partials
    p.crash = 0.3f;             // the wash spreading upwards
    loop_free(p, 0.3f, 7.0f);   // a loop of fixed length
    p.fx.flanger_mix = 0.6f;    // deep in the flanger
    p.fx.flanger_fb = 0.85f;    // the jet
    p.fx.flanger_rate = 0.1f;   // a slow climb
    p.fx.flanger_depth = 4.0f;  // a wide sweep
    p.gain_db = -9.3f;          // level trim: as loud as the other effects
  }
  {  // 151 "Siren Wheel": a whistle the mod wheel winds up an octave
    Preset& p = t[151];
    voice(p, X::Air, Sh::Tube, Mat::Steel);  // a stopped whistle: one strong tone
    p.hardness = 0.8f;          // more breath: brighter tone
    p.mode_count = 4;           // a plainer tone
    route(p, 1, Src::ModWheel, Dst::Pitch, 1.0f);  // the crank
    p.gain_db = 12.8f;          // level trim: the air jet is quiet
  }
  {  // 152 "Tape Smear": vibes smeared down a worn tape loop
    Preset& p = t[152];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // a mallet on a steel bar
    p.form = 1.0f;              // bars tuned 1:4:10
    loop_free(p, 0.4f, 60.0f);  // a loop of fixed length
    p.shift = -1.5f;            // each pass slides a little lower
    delay(p, DelayType::Tape, 0.4f, 0.45f, 0.65f);  // worn tape echoes
    chorus(p, 0.3f, 0.3f, 8.0f);  // chorus: wider and gently moving
    p.fx.chorus_drift = 0.7f;   // wow and flutter
    reverb(p, ReverbType::Plate, 0.3f, 0.7f);  // a bright plate
    p.gain_db = 3.4f;           // level trim: as loud as the other effects
  }
}

constexpr void design_held(PresetArray& t) {
  design_strings(t);
  design_brass(t);
  design_pads(t);
  design_drones(t);
}

}  // namespace dravik::design
