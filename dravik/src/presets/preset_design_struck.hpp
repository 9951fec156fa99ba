#pragma once
// Bell (46-65) and Percussion (66-106).
#include "dravik/src/presets/preset_design.hpp"

namespace dravik::design {

constexpr void design_bells(PresetArray& t) {
  {  // 46 "Singing Bowl": a bronze bowl sung by rubbing its rim
    Preset& p = t[46];
    voice(p, X::Bow, Sh::Bowl, Mat::Bronze);  // the stick rubbing the rim
    p.form = 0.5f;              // the mode pairs split: the bowl's slow beating
    p.hardness = 0.4f;          // less bow pressure: rounder tone
    p.damping = 0.35f;          // rings longer
    p.attack = 0.6f;            // the bowl wakes slowly
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = 7.9f;          // level trim: the bow is quieter than a strike
  }
  {  // 47 "Junkyard Bell": bent scrap struck hard, rattling in its frame
    Preset& p = t[47];
    voice(p, X::Impulse, Sh::Bell, Mat::Steel);  // an impulse on a steel bell
    p.hardness = 0.8f;          // a hard contact: bright attack
    p.stiffness = 0.4f;         // bent out of tune
    p.detune = 40.0f;           // partials drifting apart
    p.mode_count = 24;          // a rich spectrum
    p.crash = 0.2f;             // hit hard the energy spills upwards
    loop_free(p, 0.3f, 7.0f);   // the frame rattling back
    p.loop_drive = 0.3f;        // the loop saturates
    body(p, Bd::Metal, 0.6f, 1.2f);  // a metal shell, large
    p.gain_db = -13.9f;         // level trim: as loud as the other bells
  }
  {  // 48 "Glass Armonica": spinning glass bowls under wet fingertips
    Preset& p = t[48];
    voice(p, X::Bow, Sh::Bowl, Mat::Glass);  // a bow on a glass bowl
    p.hardness = 0.0f;          // wet fingertip: the softest friction; pressing harder drags the glass flat
    p.mode_count = 6;           // a plainer tone
    p.attack = 0.15f;           // swells in
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = 9.8f;           // level trim: the bow is quieter than a strike
  }
  {  // 49 "Tubular Bell": a brass tube hit on its cap with a rawhide hammer
    Preset& p = t[49];
    voice(p, X::Mallet, Sh::Bar, Mat::Bronze);  // a free tube rings like a free bar
    p.form = 0.5f;              // bars tuned 1:3:6
    p.hardness = 0.75f;         // rawhide hammer
    p.mallet_mass = 0.8f;       // a heavier beater
    p.strike = 0.03f;           // struck on the cap
    p.mode_count = 16;          // a fuller spectrum
    p.damping = 0.45f;          // rings longer
    reverb(p, ReverbType::Hall, 0.25f, 0.8f);  // a hall
    p.gain_db = -16.6f;         // level trim: as loud as the other bells
  }
  {  // 50 "Glass Harp": a row of tuned wine glasses rubbed at the rim
    Preset& p = t[50];
    voice(p, X::Bow, Sh::Bowl, Mat::Glass);  // a bow on a glass bowl
    p.form = 0.3f;              // the mode pairs split: beating
    p.hardness = 0.0f;          // a wet fingertip's light touch: pressing harder drags the glass flat
    p.mode_count = 6;           // a plainer tone
    chorus(p, 0.2f, 0.3f, 3.0f);  // the neighbouring glasses
    reverb(p, ReverbType::Hall, 0.25f, 0.7f);  // a hall
    p.gain_db = 12.4f;           // level trim: the bow is quieter than a strike
  }
  {  // 51 "Ice Chimes": glass rods knocking in a cold wide space
    Preset& p = t[51];
    voice(p, X::Impulse, Sh::Bar, Mat::Glass);  // an impulse on a glass bar
    p.hardness = 0.95f;         // hard glass on glass
    p.mode_count = 16;          // a fuller spectrum
    p.key_track = 0.5f;         // higher notes die sooner
    p.spread = 0.8f;            // every rod somewhere else
    reverb(p, ReverbType::Plate, 0.3f, 0.6f);  // a bright plate
    delay(p, DelayType::Digital, 0.2f, 0.25f, 0.3f);  // clean echoes
    p.gain_db = 3.5f;           // level trim: as loud as the other bells
  }
  {  // 52 "Tibetan Bowl": a bronze bowl struck with a padded stick
    Preset& p = t[52];
    voice(p, X::Mallet, Sh::Bowl, Mat::Bronze);  // a mallet on a bronze bowl
    p.form = 0.6f;              // beating pairs
    p.hardness = 0.25f;         // padded striker
    p.mode_count = 10;          // a fuller spectrum
    p.damping = 0.35f;          // rings longer
    reverb(p, ReverbType::Hall, 0.25f, 0.7f);  // a hall
    p.gain_db = 15.9f;          // level trim: as loud as the other bells
  }
  {  // 53 "Bell Tree": nested bells swept by a thin beater
    Preset& p = t[53];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.hardness = 0.85f;         // a hard contact: bright attack
    p.mallet_mass = 0.1f;       // a thin brass rod
    p.mallet_flam = 25.0f;      // the beater catches the next bell
    p.detune = 25.0f;           // no two bells alike
    p.mode_count = 24;          // a rich spectrum
    p.spread = 0.8f;            // partials spread across the stereo field
    delay(p, DelayType::Digital, 0.25f, 0.08f, 0.6f);  // the cascade down the tree
    p.gain_db = -16.2f;         // level trim: as loud as the other bells
  }
  {  // 54 "Bowed Glass Bowl": a bow drawn on the edge of a glass bowl
    Preset& p = t[54];
    voice(p, X::Bow, Sh::Bowl, Mat::Glass);  // a bow on a glass bowl
    p.form = 0.8f;              // the mode pairs split: beating
    p.hardness = 0.0f;          // the lightest bow: pressing harder drags the glass flat
    p.attack = 0.3f;            // swells in
    reverb(p, ReverbType::Hall, 0.35f, 0.8f);  // a hall
    p.gain_db = 12.1f;           // level trim: the bow is quieter than a strike
  }
  {  // 55 "Detuned Bell": a bell whose partials have drifted apart
    Preset& p = t[55];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.detune = 35.0f;           // partials drifting apart
    p.mode_count = 16;          // a fuller spectrum
    chorus(p, 0.25f, 0.2f, 5.0f);  // chorus: wider and gently moving
    p.gain_db = -14.2f;         // level trim: as loud as the other bells
  }
  {  // 56 "Church Bell": a heavy bronze bell rung by its clapper, heard across town
    Preset& p = t[56];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.form = 0.5f;              // the tierce moved towards a major third
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mallet_mass = 2.5f;       // iron clapper
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.4f;           // rings longer
    p.key_track = 0.3f;         // higher notes die sooner
    reverb(p, ReverbType::Hall, 0.3f, 0.9f);  // a hall
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = -10.9f;         // level trim: as loud as the other bells
  }
  {  // 57 "Major-Third Bell": a bell cast with a major third in place of the minor
    Preset& p = t[57];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.form = 1.0f;              // the tierce raised to a major third
    p.hardness = 0.55f;         // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    reverb(p, ReverbType::Hall, 0.2f, 0.7f);  // a hall
    p.gain_db = -12.6f;         // level trim: as loud as the other bells
  }
  {  // 58 "Handbell": a small bell swung by hand and damped on the chest
    Preset& p = t[58];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.hardness = 0.7f;          // a hard contact: bright attack
    p.mallet_mass = 0.4f;       // a heavier beater
    p.mode_count = 12;          // a fuller spectrum
    p.release_damp = 0.6f;      // damped against the ringer's chest
    reverb(p, ReverbType::Room, 0.15f, 0.5f);  // a small room
    p.gain_db = -16.7f;         // level trim: as loud as the other bells
  }
  {  // 59 "Crystal Glass": a fingernail flick on a crystal glass
    Preset& p = t[59];
    voice(p, X::Impulse, Sh::Bowl, Mat::Glass);  // an impulse on a glass bowl
    p.hardness = 0.85f;         // a hard contact: bright attack
    p.damping = 0.45f;          // rings longer
    reverb(p, ReverbType::Plate, 0.2f, 0.5f);  // a bright plate
    p.gain_db = -10.2f;         // level trim: as loud as the other bells
  }
  {  // 60 "Temple Bell": a great bronze bell struck by a swung wooden beam
    Preset& p = t[60];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.form = 0.3f;              // the tierce moved towards a major third
    p.hardness = 0.35f;         // a wooden beam
    p.mallet_mass = 4.0f;       // a heavier beater
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.3f;           // rings for a long time
    p.tone = -0.2f;             // weight in the lower partials
    p.glide = 0.1f;             // the pitch sinks a little as the bell settles
    p.glide_time = 1.0f;        // a very slow settling; applied as the 0.8 s maximum
    reverb(p, ReverbType::Hall, 0.35f, 0.95f);  // a hall
    p.fx.eq_lcut = 25.0f;       // keep the low fundamental
    p.gain_db = 9.5f;           // level trim: as loud as the other bells
  }
  {  // 61 "Music Box": a steel comb plucked by the pins of a drum, in a small box
    Preset& p = t[61];
    voice(p, X::Pluck, Sh::Tine, Mat::Steel);  // a pluck on a steel tine
    p.form = 0.7f;              // between a plain rod and a tuned tine
    p.hardness = 0.8f;          // hard steel pin
    p.mode_count = 6;           // a plainer tone
    p.key_track = 0.6f;         // higher notes die sooner
    body(p, Bd::Wood, 0.5f, 0.6f);  // a wooden body, small
    reverb(p, ReverbType::Room, 0.15f, 0.4f);  // a small room
    p.gain_db = 6.9f;           // level trim: as loud as the other bells
  }
  {  // 62 "Tuning Sweep": a bell whose tuning slowly sweeps through its range
    Preset& p = t[62];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    p.lfo1_rate = 0.15f;        // one sweep every seven seconds
    p.lfo1_shape = u8(Lfo::Tri);  // an even sweep
    route(p, 1, Src::Lfo1, Dst::Form, 0.5f);  // the tierce wanders from minor to major
    loop_locked(p, 0.3f, 1.0f);  // a loop at the note's period
    p.shift = 1.5f;             // and the loop slides against it
    p.gain_db = -15.9f;         // level trim: as loud as the other bells
  }
  {  // 63 "Tumbling Chimes": steel chimes knocked at random places
    Preset& p = t[63];
    voice(p, X::Impulse, Sh::Bar, Mat::Steel);  // an impulse on a steel bar
    p.hardness = 0.8f;          // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    p.spread = 0.9f;            // partials spread across the stereo field
    p.lfo2_rate = 6.0f;         // six knocks a second
    p.lfo2_shape = u8(Lfo::SampleHold);  // each knock lands somewhere new
    route(p, 1, Src::Lfo2, Dst::Strike, 0.3f);  // each chime hit somewhere else
    delay(p, DelayType::PingPong, 0.3f, 0.15f, 0.6f);  // echoes bouncing left and right
    p.gain_db = -9.8f;          // level trim: as loud as the other bells
  }
  {  // 64 "Frozen Carillon": carillon bells held ringing by the loop
    Preset& p = t[64];
    voice(p, X::Mallet, Sh::Bell, Mat::Bronze);  // a mallet on a bronze bell
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    loop_locked(p, 0.9f, 1.0f);  // the ring frozen in place
    p.loop_lp = 4000.0f;        // the held ring stays clear
    p.release_damp = 0.5f;      // damped when the key lifts
    reverb(p, ReverbType::Hall, 0.4f, 0.9f);  // a hall
    p.gain_db = -14.4f;         // level trim: as loud as the other bells
  }
  {  // 65 "Swell Bell": a bell that blooms in backwards, upper partials last
    Preset& p = t[65];
    voice(p, X::Impulse, Sh::Bell, Mat::Bronze);  // an impulse on a bronze bell
    p.mode_count = 16;          // a fuller spectrum
    p.attack = 1.2f;            // the swell
    p.attack_curve = 0.5f;      // slow to start, quick to finish
    p.attack_stagger = 0.5f;    // the upper partials arrive last
    loop_locked(p, 0.2f, 1.0f); // a little bloom
    reverb(p, ReverbType::Hall, 0.3f, 0.8f);  // a hall
    p.gain_db = -14.9f;         // level trim: as loud as the other bells
  }
}

constexpr void design_percussion(PresetArray& t) {
  {  // 66 "Marimba"
    Preset& p = t[66];
    voice(p, X::Mallet, Sh::Bar, Mat::Wood);  // a mallet on a wood bar
    p.form = 1.0f;              // 1:4:10 tuned bars
    p.hardness = 0.45f;         // a soft contact: round attack
    p.mode_count = 10;          // a fuller spectrum
    p.strike = 0.25f;           // struck further in: fewer upper partials
    p.key_track = 0.4f;         // higher notes die sooner
    body(p, Bd::Tube, 0.6f, 1.0f);  // resonator tubes
    p.gain_db = 9.3f;           // level trim: as loud as the other percussion
  }
  {  // 67 "Wood Block": a hollow slotted block hit with a stick
    Preset& p = t[67];
    voice(p, X::Impulse, Sh::Tube, Mat::Wood);  // an impulse on a wood tube
    p.form = 0.5f;              // half-open: uneven partials
    p.hardness = 0.85f;         // a hard contact: bright attack
    p.damping = 0.6f;           // dies away sooner
    p.mode_count = 6;           // a plainer tone
    body(p, Bd::Wood, 0.7f, 0.8f);  // a wooden body, small
    p.gain_db = -5.4f;          // level trim: as loud as the other percussion
  }
  {  // 68 "Claves": two rosewood sticks
    Preset& p = t[68];
    voice(p, X::Impulse, Sh::Bar, Mat::Wood);  // an impulse on a wood bar
    p.hardness = 0.9f;          // a hard contact: bright attack
    p.mode_count = 4;           // a plainer tone
    p.strike = 0.3f;            // struck further in: fewer upper partials
    p.gain_db = 5.8f;           // level trim: as loud as the other percussion
  }
  {  // 69 "Hand Drum": a skin played with the palm
    Preset& p = t[69];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    p.hardness = 0.35f;         // palm
    p.mode_count = 16;          // a fuller spectrum
    p.strike = 0.3f;            // struck further in: fewer upper partials
    body(p, Bd::Wood, 0.5f, 1.2f);  // the shell
    p.gain_db = -14.1f;         // level trim: as loud as the other percussion
  }
  {  // 70 "Gamelan Gong": a bossed bronze gong with its slow beating
    Preset& p = t[70];
    voice(p, X::Mallet, Sh::Disc, Mat::Bronze);  // a mallet on a bronze disc
    p.form = 0.6f;              // a flatter disc: denser partials
    p.hardness = 0.3f;          // padded beater
    p.mallet_mass = 1.5f;       // a heavier beater
    p.mode_count = 24;          // a rich spectrum
    p.detune = 6.0f;            // the beating that gives the gong its life
    p.damping = 0.35f;          // rings longer
    reverb(p, ReverbType::Hall, 0.25f, 0.8f);  // a hall
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = 10.8f;          // level trim: as loud as the other percussion
  }
  {  // 71 "Vibraphone": aluminium bars with the motor's tremolo
    Preset& p = t[71];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // a mallet on a steel bar
    p.form = 1.0f;              // bars tuned 1:4:10
    p.hardness = 0.45f;         // a soft contact: round attack
    p.mode_count = 10;          // a fuller spectrum
    p.strike = 0.25f;           // struck further in: fewer upper partials
    p.release_damp = 0.5f;      // the damper bar
    p.pickup_mix = 0.4f;        // heard through the pickups
    p.lfo2_rate = 5.0f;         // the motor speed
    route(p, 1, Src::Lfo2, Dst::Pickup, 0.25f);  // the spinning discs in the tubes
    body(p, Bd::Tube, 0.5f, 1.0f);  // a resonating tube
    p.gain_db = 9.7f;           // level trim: as loud as the other percussion
  }
  {  // 72 "Steel Drum"
    Preset& p = t[72];
    voice(p, X::Mallet, Sh::Steelpan, Mat::Steel);  // a mallet on a steel pan
    p.form = 1.0f;              // the pan's own partials
    p.mode_count = 16;          // a fuller spectrum
    body(p, Bd::Metal, 0.4f, 1.0f);  // the skirt
    reverb(p, ReverbType::Room, 0.15f, 0.5f);  // a small room
    p.gain_db = -13.4f;         // level trim: as loud as the other percussion
  }
  {  // 73 "Snapped Twig": dry wood breaking
    Preset& p = t[73];
    voice(p, X::Impulse, Sh::Bar, Mat::Wood);  // an impulse on a wood bar
    p.form = 0.2f;              // bar tuning between the plain and tuned bar
    p.hardness = 1.0f;          // a hard contact: bright attack
    p.stiffness = 0.3f;         // stiff: stretched partials
    p.damping = 0.8f;           // gone at once
    p.mode_count = 12;          // a fuller spectrum
    p.gain_db = 8.0f;           // level trim: as loud as the other percussion
  }
  {  // 74 "Glockenspiel": steel bars and brass beaters
    Preset& p = t[74];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // form 0: plain bars
    p.hardness = 0.85f;         // a hard contact: bright attack
    p.mallet_mass = 0.15f;      // light beaters
    p.key_track = 0.4f;         // higher notes die sooner
    reverb(p, ReverbType::Room, 0.2f, 0.5f);  // a small room
    p.gain_db = -12.2f;         // level trim: as loud as the other percussion
  }
  {  // 75 "Resonant Tap": a finger tapping a hollow tube
    Preset& p = t[75];
    voice(p, X::Impulse, Sh::Tube, Mat::Wood);  // an impulse on a wood tube
    p.form = 0.5f;              // half-open: uneven partials
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.damping = 0.35f;          // rings longer
    p.mode_count = 12;          // a fuller spectrum
    body(p, Bd::Tube, 0.7f, 1.0f);  // a resonating tube
    p.gain_db = -9.5f;          // level trim: as loud as the other percussion
  }
  {  // 76 "Crash Cymbal": energy splashing up into a wash of partials
    Preset& p = t[76];
    voice(p, X::Impulse, Sh::Disc, Mat::Bronze);  // an impulse on a bronze disc
    p.hardness = 0.9f;          // a hard contact: bright attack
    p.mode_count = 64;          // a dense cloud of partials
    p.detune = 30.0f;           // partials drifting apart
    p.stiffness = 0.3f;         // stiff: stretched partials
    p.crash = 0.8f;             // the crash itself
    p.crash_threshold = -36.0f; // even a light hit washes over
    p.damping = 0.45f;          // rings longer
    p.spread = 0.8f;            // partials spread across the stereo field
    p.fx.eq_lcut = 200.0f;      // cut the low end
    p.gain_db = -6.6f;          // level trim: as loud as the other percussion
  }
  {  // 77 "Handpan": a steel shell played with the fingertips
    Preset& p = t[77];
    voice(p, X::Mallet, Sh::Steelpan, Mat::Steel);  // a mallet on a steel pan
    p.form = 0.2f;              // tuned close to harmonic
    p.hardness = 0.3f;          // fingertips
    p.mallet_mass = 0.5f;       // a heavier beater
    p.mode_count = 12;          // a fuller spectrum
    p.damping = 0.4f;           // rings longer
    reverb(p, ReverbType::Hall, 0.25f, 0.7f);  // a hall
    p.gain_db = 6.2f;           // level trim: as loud as the other percussion
  }
  {  // 78 "Steel Plate": a sheet of steel struck flat
    Preset& p = t[78];
    voice(p, X::Impulse, Sh::Plate, Mat::Steel);  // an impulse on a steel plate
    p.form = 0.4f;              // a longer plate
    p.hardness = 0.7f;          // a hard contact: bright attack
    p.mode_count = 48;          // a dense cloud of partials
    p.damping = 0.45f;          // rings longer
    body(p, Bd::Metal, 0.4f, 1.0f);  // a metal shell
    p.gain_db = -12.8f;         // level trim: as loud as the other percussion
  }
  {  // 79 "Talking Drum": squeeze the cords to bend the head's pitch
    Preset& p = t[79];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    // An unloaded goatskin head (Form 0): its lowest mode is the note the cords tune.
    p.mode_count = 12;          // a fuller spectrum
    route(p, 1, Src::Aftertouch, Dst::Pitch, 0.25f);  // pressure tightens the head
    body(p, Bd::Wood, 0.4f, 1.1f);  // a wooden body, large
    p.gain_db = -9.2f;          // level trim: as loud as the other percussion
  }
  {  // 80 "Damped Vibes": vibraphone bars held short
    Preset& p = t[80];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // a mallet on a steel bar
    p.form = 1.0f;              // bars tuned 1:4:10
    p.mode_count = 10;          // a fuller spectrum
    p.damping = 0.75f;          // a hand on the bars
    p.release_damp = 0.8f;      // damped when the key lifts
    body(p, Bd::Tube, 0.5f, 1.0f);  // a resonating tube
    p.gain_db = -7.7f;          // level trim: as loud as the other percussion
  }
  {  // 81 "Free Bar 64": a free steel bar with every mode it has
    Preset& p = t[81];
    p.mode_count = 64;          // a dense cloud of partials
    p.strike = 0.05f;           // struck at the end: every mode speaks
    p.gain_db = -20.9f;         // level trim: as loud as the other percussion
  }
  {  // 82 "Membrane 64": a circular skin with every mode it has
    Preset& p = t[82];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    p.mode_count = 64;          // a dense cloud of partials
    p.strike = 0.2f;            // struck further in: fewer upper partials
    p.damping = 0.35f;          // rings longer
    p.gain_db = -10.5f;         // level trim: as loud as the other percussion
  }
  {  // 83 "Rosewood Bar": one marimba bar on its own
    Preset& p = t[83];
    voice(p, X::Mallet, Sh::Bar, Mat::Wood);  // a mallet on a wood bar
    p.form = 1.0f;              // bars tuned 1:4:10
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.strike = 0.25f;           // struck further in: fewer upper partials
    p.gain_db = 11.2f;          // level trim: as loud as the other percussion
  }
  {  // 84 "Steel Bar"
    Preset& p = t[84];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // a mallet on a steel bar
    p.form = 0.5f;              // bars tuned 1:3:6
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 12;          // a fuller spectrum
    p.gain_db = -11.9f;         // level trim: as loud as the other percussion
  }
  {  // 85 "Floor Tom"
    Preset& p = t[85];
    voice(p, X::Mallet, Sh::Membrane, Mat::Skin);  // a mallet on a skin membrane
    p.hardness = 0.4f;          // a soft contact: round attack
    p.mallet_mass = 1.0f;       // a stick buried in the head
    p.mode_count = 16;          // a fuller spectrum
    p.damping = 0.35f;          // rings longer
    p.tone = -0.2f;             // weight in the lower partials
    body(p, Bd::Wood, 0.5f, 1.8f);  // a wooden body, large
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = 3.5f;           // level trim: as loud as the other percussion
  }
  {  // 86 "Timpani": a calf head on a copper kettle, felt mallets
    Preset& p = t[86];
    voice(p, X::Mallet, Sh::Membrane, Mat::Skin);  // a mallet on a skin membrane
    p.form = 1.0f;              // the kettle pulls the head into tune: (1,1) at the note
    p.hardness = 0.6f;          // a general felt: firm enough to bring out the tuned mode
    p.mallet_mass = 1.2f;       // a heavier beater
    p.mode_count = 24;          // a rich spectrum
    p.strike = 0.1f;            // a hand's width in from the rim, where the tuned mode speaks
    p.damping = 0.2f;           // the kettle holds the note
    p.hf_tilt = -0.4f;          // the kettle's air damps the low (0,1) thump quickly
    p.tone = 0.15f;             // the tuned modes above it forward
    p.pickup_mix = 1.0f;        // heard off the rim, as the bowl radiates
    p.pickup = 0.12f;           // both ears near the rim
    p.spread = 0.15f;           // the two pickups close together
    body(p, Bd::Tube, 0.4f, 1.6f);  // a resonating tube, large
    reverb(p, ReverbType::Hall, 0.2f, 0.8f);  // a hall
    p.fx.eq_lcut = 25.0f;       // keep the low fundamental
    p.gain_db = 1.8f;           // level trim: as loud as the other percussion
  }
  {  // 87 "Kick Drum": a beater snap falling into a low boom
    Preset& p = t[87];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    p.hardness = 0.45f;         // a soft contact: round attack
    p.strike = 0.5f;            // dead centre: the fundamental
    p.mode_count = 12;          // a fuller spectrum
    p.damping = 0.55f;          // dies away sooner
    p.tone = -0.5f;             // weight in the lower partials
    adsr(p.env2, 0.0001f, 0.08f, 0.0f, 0.1f);  // the snap, over in 80 ms
    route(p, 1, Src::Env2, Dst::Pitch, 0.5f);  // the head's pitch drops after the hit
    p.fx.eq_lcut = 20.0f;       // keep the low fundamental
    p.fx.eq_lgain = 4.0f;       // more thump
    p.gain_db = -10.5f;         // level trim: as loud as the other percussion
  }
  {  // 88 "Snare": a stick on the head and the wires buzzing under it
    Preset& p = t[88];
    voice(p, X::Noise, Sh::Membrane, Mat::Skin);  // a noise burst on a skin membrane
    p.hardness = 0.3f;          // a short burst
    p.mode_count = 24;          // a rich spectrum
    p.crash = 0.5f;             // the wires smear the energy upwards
    p.crash_threshold = -40.0f; // the wires answer every stroke
    p.damping = 0.6f;           // dies away sooner
    p.tone = 0.2f;              // upper partials forward
    body(p, Bd::Metal, 0.3f, 1.0f);  // the shell
    p.gain_db = 0.6f;           // level trim: as loud as the other percussion
  }
  {  // 89 "Conga": an open tone near the rim
    Preset& p = t[89];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    // A plain head (Form 0): the open tone is its lowest mode, at the note.
    p.hardness = 0.55f;         // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    body(p, Bd::Wood, 0.5f, 1.3f);  // a wooden body, large
    p.gain_db = -10.2f;         // level trim: as loud as the other percussion
  }
  {  // 90 "Tabla": a loaded head with its harmonic ring and a bent pitch
    Preset& p = t[90];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    p.form = 1.0f;              // the black patch tunes the head harmonic
    p.hardness = 0.7f;          // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    p.strike = 0.1f;            // the finger on the rim (the open "na" stroke): the tuned ring
    p.damping = 0.35f;          // rings longer
    p.hf_tilt = -0.3f;          // the loaded head's low thump dies first, the harmonic ring stays
    p.tone = 0.15f;             // the harmonic ring forward
    p.glide = 0.3f;             // the palm's pressure bending the pitch
    p.glide_time = 0.15f;       // the bend follows quickly
    p.gain_db = -2.7f;          // level trim: as loud as the other percussion
  }
  {  // 91 "Temple Block": a carved hollow wooden block
    Preset& p = t[91];
    voice(p, X::Impulse, Sh::Tube, Mat::Wood);  // an impulse on a wood tube
    p.form = 0.3f;              // partly open tube
    p.hardness = 0.75f;         // a hard contact: bright attack
    p.mode_count = 6;           // a plainer tone
    p.damping = 0.45f;          // rings longer
    body(p, Bd::Wood, 0.7f, 1.0f);  // a wooden body
    p.gain_db = -13.6f;         // level trim: as loud as the other percussion
  }
  {  // 92 "Log Drum": a slit log beaten with soft sticks
    Preset& p = t[92];
    voice(p, X::Mallet, Sh::Bar, Mat::Wood);  // a mallet on a wood bar
    p.form = 0.4f;              // bar tuning between the plain and tuned bar
    p.hardness = 0.4f;          // a soft contact: round attack
    p.mallet_mass = 0.8f;       // a heavier beater
    body(p, Bd::Tube, 0.7f, 1.5f);  // the hollow log
    p.gain_db = 3.2f;           // level trim: as loud as the other percussion
  }
  {  // 93 "Xylophone": hard beaters on rosewood bars tuned to a twelfth
    Preset& p = t[93];
    voice(p, X::Mallet, Sh::Bar, Mat::Wood);  // a mallet on a wood bar
    p.form = 0.5f;              // bars undercut to 1:3, the twelfth
    p.hardness = 0.85f;         // a hard contact: bright attack
    p.mallet_mass = 0.15f;      // a lighter beater
    p.mode_count = 10;          // a fuller spectrum
    p.key_track = 0.4f;         // higher notes die sooner
    body(p, Bd::Tube, 0.5f, 0.8f);  // a resonating tube, small
    p.gain_db = -9.3f;          // level trim: as loud as the other percussion
  }
  {  // 94 "Cowbell"
    Preset& p = t[94];
    voice(p, X::Impulse, Sh::Plate, Mat::Steel);  // an impulse on a steel plate
    p.form = 0.6f;              // a longer plate
    p.hardness = 0.8f;          // a hard contact: bright attack
    p.mode_count = 12;          // a fuller spectrum
    p.damping = 0.65f;          // the open mouth damps it quickly
    body(p, Bd::Metal, 0.6f, 1.0f);  // a metal shell
    p.gain_db = -11.0f;         // level trim: as loud as the other percussion
  }
  {  // 95 "Triangle": a bent steel rod tapped near a corner
    Preset& p = t[95];
    voice(p, X::Impulse, Sh::Bar, Mat::Steel);  // an impulse on a steel bar
    p.hardness = 0.95f;         // a hard contact: bright attack
    p.strike = 0.05f;           // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.stiffness = 0.2f;         // the bends scatter the partials
    p.spread = 0.6f;            // partials spread across the stereo field
    reverb(p, ReverbType::Room, 0.2f, 0.5f);  // a small room
    p.gain_db = -6.5f;          // level trim: as loud as the other percussion
  }
  {  // 96 "Lithophone": tuned stone slabs
    Preset& p = t[96];
    voice(p, X::Mallet, Sh::Bar, Mat::Stone);  // a mallet on a stone bar
    p.form = 0.5f;              // bars tuned 1:3:6
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 10;          // a fuller spectrum
    reverb(p, ReverbType::Room, 0.2f, 0.6f);  // a small room
    p.gain_db = -5.8f;          // level trim: as loud as the other percussion
  }
  {  // 97 "Flam Tom": a tom hit with both sticks a moment apart
    Preset& p = t[97];
    voice(p, X::Mallet, Sh::Membrane, Mat::Skin);  // a mallet on a skin membrane
    p.mallet_flam = 30.0f;      // the grace stroke
    p.mode_count = 16;          // a fuller spectrum
    p.damping = 0.4f;           // rings longer
    body(p, Bd::Wood, 0.5f, 1.5f);  // a wooden body, large
    p.gain_db = -2.4f;          // level trim: as loud as the other percussion
  }
  {  // 98 "Ride Cymbal": a stick tip on a large bronze disc
    Preset& p = t[98];
    voice(p, X::Impulse, Sh::Disc, Mat::Bronze);  // an impulse on a bronze disc
    p.hardness = 0.8f;          // a hard contact: bright attack
    p.strike = 0.2f;            // struck further in: fewer upper partials
    p.mode_count = 48;          // a dense cloud of partials
    p.detune = 20.0f;           // partials drifting apart
    p.crash = 0.25f;            // a little wash under the ping
    p.damping = 0.4f;           // rings longer
    p.spread = 0.7f;            // partials spread across the stereo field
    p.fx.eq_lcut = 150.0f;      // cut the low end
    p.gain_db = -13.5f;         // level trim: as loud as the other percussion
  }
  {  // 99 "China Gong": a flared gong that swells after the hit
    Preset& p = t[99];
    voice(p, X::Mallet, Sh::Disc, Mat::Bronze);  // a mallet on a bronze disc
    p.form = 1.0f;              // a flatter disc: denser partials
    p.hardness = 0.3f;          // a soft contact: round attack
    p.mallet_mass = 2.0f;       // a heavier beater
    p.mode_count = 48;          // a dense cloud of partials
    p.detune = 20.0f;           // partials drifting apart
    p.crash = 0.6f;             // the swell into the high partials
    loop_free(p, 0.25f, 23.0f); // the bloom
    reverb(p, ReverbType::Hall, 0.3f, 0.85f);  // a hall
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = 9.8f;           // level trim: as loud as the other percussion
  }
  {  // 100 "Boomwhacker": a plastic tube slapped on a knee
    Preset& p = t[100];
    voice(p, X::Impulse, Sh::Tube, Mat::Plastic);  // an impulse on a plastic tube
    p.form = 1.0f;              // open at both ends
    p.damping = 0.35f;          // rings longer
    p.gain_db = -5.8f;          // level trim: as loud as the other percussion
  }
  {  // 101 "Guiro": a stick dragged over a ridged gourd
    Preset& p = t[101];
    voice(p, X::Scrape, Sh::Tube, Mat::Wood);  // a scraper on a wood tube
    p.form = 0.5f;              // half-open: uneven partials
    p.hardness = 0.7f;          // deep ridges
    p.damping = 0.55f;          // dies away sooner
    body(p, Bd::Wood, 0.6f, 0.9f);  // a wooden body, small
    p.gain_db = 4.4f;           // level trim: scraping is quieter than a strike
  }
  {  // 102 "Calypso Pan": a tenor pan with a lively shimmer
    Preset& p = t[102];
    voice(p, X::Mallet, Sh::Steelpan, Mat::Steel);  // a mallet on a steel pan
    p.form = 0.8f;              // towards the pan's own partials
    p.hardness = 0.55f;         // a hard contact: bright attack
    p.mode_count = 16;          // a fuller spectrum
    p.damping = 0.6f;           // dies away sooner
    p.detune = 12.0f;           // partials drifting apart
    chorus(p, 0.3f, 0.6f, 4.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Room, 0.2f, 0.5f);  // a small room
    p.gain_db = -12.8f;         // level trim: as loud as the other percussion
  }
  {  // 103 "Slate Clack": two slate tiles knocked together
    Preset& p = t[103];
    voice(p, X::Impulse, Sh::Plate, Mat::Stone);  // an impulse on a stone plate
    p.form = 0.4f;              // a longer plate
    p.hardness = 0.9f;          // a hard contact: bright attack
    p.damping = 0.7f;           // dies away sooner
    p.mode_count = 16;          // a fuller spectrum
    p.gain_db = 0.9f;           // level trim: as loud as the other percussion
  }
  {  // 104 "Dub Tom": a tom dropping in pitch into a tape echo
    Preset& p = t[104];
    voice(p, X::Mallet, Sh::Membrane, Mat::Skin);  // a mallet on a skin membrane
    p.hardness = 0.45f;         // a soft contact: round attack
    p.mode_count = 12;          // a fuller spectrum
    p.damping = 0.45f;          // rings longer
    adsr(p.env2, 0.0001f, 0.3f, 0.0f, 0.2f);  // a slow dive
    route(p, 1, Src::Env2, Dst::Pitch, 0.15f);  // the classic pitch dive
    loop_free(p, 0.35f, 37.0f); // a spring-tank splash behind it
    delay(p, DelayType::Tape, 0.35f, 0.375f, 0.6f);  // worn tape echoes
    p.gain_db = 10.3f;          // level trim: as loud as the other percussion
  }
  {  // 105 "Rotor Vibes": vibraphone through a fast rotating speaker
    Preset& p = t[105];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // a mallet on a steel bar
    p.form = 1.0f;              // bars tuned 1:4:10
    p.hardness = 0.45f;         // a soft contact: round attack
    p.mode_count = 10;          // a fuller spectrum
    body(p, Bd::Tube, 0.5f, 1.0f);  // a resonating tube
    p.fx.rotary_mix = 0.7f;     // through the rotating speaker
    p.fx.rotary_speed = u8(RotarySpeed::Fast);  // at full speed
    p.gain_db = -3.4f;          // level trim: as loud as the other percussion
  }
  {  // 106 "Cardboard Drum": a box played with the hand
    Preset& p = t[106];
    voice(p, X::Impulse, Sh::Membrane, Mat::Skin);  // an impulse on a skin membrane
    p.hardness = 0.4f;          // a soft contact: round attack
    p.damping = 0.65f;          // dies away sooner
    p.mode_count = 10;          // a fuller spectrum
    p.tone = -0.2f;             // weight in the lower partials
    body(p, Bd::Cardboard, 0.9f, 1.2f);  // the box is the sound
    p.gain_db = -22.5f;         // level trim: as loud as the other percussion
  }
}

}  // namespace dravik::design
