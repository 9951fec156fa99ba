#pragma once
// Bass (1-8), Lead (9-19), Keys (20-32) and Pluck (33-45).
#include "dravik/src/presets/preset_design.hpp"

namespace dravik::design {

constexpr void design_bass(PresetArray& t) {
  {  // 1 "Bass Marimba": low rosewood bars over long resonator tubes, soft yarn mallets
    Preset& p = t[1];
    voice(p, X::Mallet, Sh::Bar, Mat::Wood);  // a mallet on a wood bar
    p.form = 1.0f;              // bars undercut to the marimba's 1:4:10 tuning
    p.hardness = 0.3f;          // yarn mallet: a round, dark attack
    p.mallet_mass = 0.8f;       // heavy mallet for the low bars
    p.damping = 0.4f;           // low bars ring on
    p.mode_count = 12;          // a fuller spectrum
    p.strike = 0.25f;           // struck off-centre so the odd modes speak too
    p.key_track = 0.4f;         // higher bars shorter
    body(p, Bd::Tube, 0.6f, 1.6f);  // the resonator tube under each bar
    p.fx.eq_lcut = 30.0f;       // keep the fundamental
    p.gain_db = 16.9f;          // level trim: as loud as the other basses
  }
  {  // 2 "Upright Pizz": a gut string plucked with the side of the finger
    Preset& p = t[2];
    voice(p, X::Pluck, Sh::String, Mat::Nylon);  // a pluck on a gut string
    p.hardness = 0.3f;          // fleshy finger, no pick click
    p.strike = 0.2f;            // struck further in: fewer upper partials
    p.damping = 0.6f;           // gut loses its energy quickly: a short thump
    p.mode_count = 16;          // a fuller spectrum
    p.hf_loss = 0.05f;          // upper partials go first
    p.release_damp = 0.5f;      // the left hand stops the string
    body(p, Bd::Wood, 0.7f, 1.9f);  // a big bass body
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = -9.0f;          // level trim: as loud as the other basses
  }
  {  // 3 "Bowed Bass": a gut string bowed over a large wooden body
    Preset& p = t[3];
    p.hardness = 0.6f;          // firm bow pressure
    p.mode_count = 16;          // enough partials for a bowed edge
    p.form = 0.1f;              // a thick string: slightly stretched partials
    p.damping = 0.45f;          // rings a little longer than gut alone
    p.attack = 0.08f;           // the bow takes a moment to catch
    p.attack_curve = 0.3f;      // and catches late in that moment
    p.release_damp = 0.7f;      // the string stops when the bow lifts
    p.spread = 0.2f;            // a bass stays near the centre
    p.gain_db = 7.3f;           // level trim: the bow is quieter than a strike
    p.body_size = 1.9f;         // a large body: low resonances
    p.fx.eq_lcut = 25.0f;       // keep the low fundamental
    p.shape = u8(ResonatorShape::String);  // a bass string
    p.exciter = u8(Exciter::Bow);           // bowed
    p.material = u8(Material::Nylon);  // gut
    p.body = u8(BodyType::Wood);            // in a wooden body
  }
  {  // 4 "Bass Clarinet": a single reed on a long cylindrical bore
    Preset& p = t[4];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // form 0: closed at the reed, odd harmonics
    p.hardness = 0.35f;         // reed barely open: woody and dark
    p.tone = -0.25f;            // weight in the lower partials
    p.damping = 0.35f;          // the bore resonates freely
    p.mode_count = 16;          // a fuller spectrum
    body(p, Bd::Tube, 0.4f, 1.5f);  // the bell and the long body
    p.gain_db = 8.9f;           // level trim for the reed
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
  }
  {  // 5 "Seismic Stone": slabs of rock grinding against each other
    Preset& p = t[5];
    voice(p, X::Scrape, Sh::Plate, Mat::Stone);  // a scraper on a stone plate
    p.form = 0.3f;              // a long slab
    p.hardness = 0.35f;         // worn faces: an even grit, under which the slab's note rings
    p.mode_count = 32;          // a rich spectrum
    p.damping = 0.3f;           // the slab rumbles on
    p.tone = -0.4f;             // the weight sits in the lows
    p.attack = 0.35f;           // the grinding takes hold slowly
    p.gain_db = 22.1f;          // level trim: scraping is quieter than a strike
    reverb(p, ReverbType::Hall, 0.3f, 0.85f);  // a cavern
    p.fx.eq_lcut = 25.0f;       // keep the low fundamental
  }
  {  // 6 "Rubber Bass": a fat rubber band, its pitch sagging as it relaxes
    Preset& p = t[6];
    voice(p, X::Pluck, Sh::String, Mat::Plastic);  // soft and lossy
    p.hardness = 0.35f;         // a soft contact: round attack
    p.damping = 0.4f;           // a little more ring than raw plastic
    p.mode_count = 10;          // a fuller spectrum
    p.tone = -0.2f;             // weight in the lower partials
    p.glide = 0.5f;             // pitch rides the energy: a boing that falls
    p.glide_time = 0.08f;       // quick to sag
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = 4.4f;           // level trim: as loud as the other basses
  }
  {  // 7 "Drop Tank": the tongue of a steel tank drum, pitch dropping on every hit
    Preset& p = t[7];
    voice(p, X::Mallet, Sh::Steelpan, Mat::Steel);  // a mallet on a steel pan
    p.form = 0.3f;              // near-harmonic, a little metallic
    p.hardness = 0.35f;         // rubber-tipped beater
    p.mallet_mass = 0.6f;       // a heavier beater
    adsr(p.env2, 0.001f, 0.25f, 0.0f, 0.2f);  // a short drop
    route(p, 1, Src::Env2, Dst::Pitch, 0.08f);  // starts a touch sharp and drops
    loop_free(p, 0.3f, 11.0f);  // the tank's cavity answering
    p.loop_lp = 800.0f;         // the cavity sounds dull and low
    body(p, Bd::Tube, 0.5f, 1.8f);  // a resonating tube, large
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
    p.gain_db = 2.0f;           // level trim: as loud as the other basses
  }
  {  // 8 "Tube Throb": a breathy plastic pipe, its level pulsing
    Preset& p = t[8];
    voice(p, X::Air, Sh::Tube, Mat::Plastic);  // an air jet on a plastic tube
    p.form = 1.0f;              // open pipe
    p.hardness = 0.7f;          // strong air
    p.mode_count = 12;          // a fuller spectrum
    p.tone = -0.3f;             // weight in the lower partials
    p.lfo2_rate = 4.0f;         // four pulses a second
    p.lfo2_shape = u8(Lfo::Tri);  // a smooth pulse
    route(p, 1, Src::Lfo2, Dst::Level, 0.5f);  // the throb
    p.level = 1.2f;             // a stronger drive into the modes
    p.gain_db = 1.3f;           // level trim: the air jet is quiet
    p.fx.eq_lcut = 30.0f;       // keep the low fundamental
  }
}

constexpr void design_lead(PresetArray& t) {
  {  // 9 "Clarinet"
    Preset& p = t[9];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // cylindrical bore: odd harmonics
    p.damping = 0.4f;           // rings longer
    p.mode_count = 16;          // a fuller spectrum
    body(p, Bd::Tube, 0.3f, 1.0f);  // a resonating tube
    p.gain_db = 8.7f;           // level trim for the reed
  }
  {  // 10 "Pan Flute": bamboo pipes stopped at the bottom, breathy
    Preset& p = t[10];
    voice(p, X::Air, Sh::Tube, Mat::Wood);  // stopped pipe: odd harmonics
    p.hardness = 0.4f;          // soft breath
    p.colour = 0.3f;            // the hiss sits up top
    vibrato(p, 1, 0.006f, 5.0f, 0.4f);  // vibrato fading in
    reverb(p, ReverbType::Room, 0.2f, 0.5f);  // a small room
    p.gain_db = 7.4f;           // level trim: the air jet is quiet
  }
  {  // 11 "Musical Saw": a bent blade bowed on its edge, wide vibrato
    Preset& p = t[11];
    voice(p, X::Bow, Sh::Plate, Mat::Steel);  // a bow on a steel plate
    p.form = 0.2f;              // a narrow blade: its modes well apart, one sings
    p.mode_count = 6;           // a plainer tone
    p.hardness = 0.3f;          // light bow pressure: pure
    p.strike = 0.05f;           // bowed right at the blade's edge, where its singing mode holds the note
    p.damping = 0.3f;           // rings longer
    p.attack = 0.2f;            // the tone swells in
    vibrato(p, 1, 0.02f, 6.0f, 0.3f);  // the player's shaking knee
    route(p, 2, Src::Aftertouch, Dst::Pitch, 0.0833f);  // bending the blade further: up to a semitone
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = 20.1f;          // level trim: the bow is quieter than a strike
  }
  {  // 12 "Flute"
    Preset& p = t[12];
    voice(p, X::Air, Sh::Tube, Mat::Steel);  // an air jet on a steel tube
    p.form = 1.0f;              // open at both ends: the full series
    p.hardness = 0.55f;         // more breath: brighter tone
    p.colour = 0.2f;            // a little breath on top
    p.mode_count = 10;          // a fuller spectrum
    vibrato(p, 1, 0.008f, 5.2f, 0.35f);  // vibrato fading in
    reverb(p, ReverbType::Room, 0.15f, 0.5f);  // a small room
    p.gain_db = 19.8f;          // level trim: the air jet is quiet
  }
  {  // 13 "Shawm": a loud double reed on a conical bore
    Preset& p = t[13];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // a reed on a wood tube
    p.form = 1.0f;              // conical bore: all harmonics
    p.hardness = 0.9f;          // the reed wide open: brash
    p.tone = 0.3f;              // upper partials forward
    p.mode_count = 24;          // a rich spectrum
    body(p, Bd::Tube, 0.4f, 0.8f);  // flared bell
    p.gain_db = -1.8f;          // level trim: as loud as the other leads
  }
  {  // 14 "Glass Bottle": blowing across the neck of a bottle
    Preset& p = t[14];
    voice(p, X::Air, Sh::Tube, Mat::Glass);  // an air jet on a glass tube
    p.mode_count = 4;           // a cavity resonance, few overtones
    p.damping = 0.4f;           // rings longer
    body(p, Bd::Glass, 0.3f, 1.0f);  // a glass body
    p.gain_db = 11.2f;          // level trim: the air jet is quiet
  }
  {  // 15 "Siren Whistle": a shrill whistle sliding up and down
    Preset& p = t[15];
    voice(p, X::Air, Sh::Tube, Mat::Steel);  // a stopped whistle: one strong tone
    p.mode_count = 4;           // a plainer tone
    p.hardness = 0.8f;          // hard blowing
    p.tone = 0.3f;              // upper partials forward
    p.lfo1_rate = 0.4f;         // one swoop every two and a half seconds
    p.lfo1_shape = u8(Lfo::Tri);  // straight up and down
    route(p, 1, Src::Lfo1, Dst::Pitch, 0.25f);  // the siren's swoop, three semitones either way
    p.gain_db = 8.7f;           // level trim: the air jet is quiet
  }
  {  // 16 "Glass Theremin": a bowed glass with a singing vibrato; pressure bends it up
    Preset& p = t[16];
    voice(p, X::Bow, Sh::Bowl, Mat::Glass);  // a bow on a glass bowl
    p.hardness = 0.0f;          // a feather-light bow: almost a sine, and more pressure drags the glass flat
    p.mode_count = 4;           // a plainer tone
    p.attack = 0.25f;           // swells in
    vibrato(p, 1, 0.01f, 5.5f, 0.5f);  // vibrato fading in
    route(p, 2, Src::Aftertouch, Dst::Pitch, 0.0833f);  // the pitch hand: up to a semitone
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = 14.7f;           // level trim: the bow is quieter than a strike
  }
  {  // 17 "Whirl Oboe": an oboe through a fast rotating speaker
    Preset& p = t[17];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // a reed on a wood tube
    p.form = 1.0f;              // conical bore: all harmonics
    p.hardness = 0.7f;          // nasal double reed
    p.mode_count = 20;          // a fuller spectrum
    vibrato(p, 1, 0.006f, 5.5f, 0.4f);  // vibrato fading in
    p.fx.rotary_mix = 0.6f;     // through the rotating speaker
    p.fx.rotary_speed = u8(RotarySpeed::Fast);  // the whirl
    p.gain_db = 1.7f;           // level trim for the reed
  }
  {  // 18 "Folded Flute": a flute folded back on itself by the loop and a wavefolder
    Preset& p = t[18];
    voice(p, X::Air, Sh::Tube, Mat::Steel);  // an air jet on a steel tube
    p.form = 1.0f;              // open tube: all harmonics
    loop_locked(p, 0.3f, 1.0f);  // a loop at the note's period
    p.loop_polarity = u8(LoopPolarity::Neg);  // the loop inverted: a hollow, reedy fold
    p.fx.dist_mix = 0.5f;       // half folded
    p.fx.dist_drive = 4.0f;     // folded several times over
    p.fx.dist_shape = u8(DistShape::Fold);  // the wavefolder
    p.gain_db = 21.7f;          // level trim: the air jet is quiet
  }
  {  // 19 "Clay Ocarina": a vessel flute, almost a pure tone
    Preset& p = t[19];
    voice(p, X::Air, Sh::Tube, Mat::Stone);  // fired clay
    p.mode_count = 3;           // a vessel: the overtones barely speak
    p.hardness = 0.3f;          // soft breath
    p.tone = -0.3f;             // weight in the lower partials
    vibrato(p, 1, 0.005f, 4.5f, 0.5f);  // vibrato fading in
    reverb(p, ReverbType::Room, 0.2f, 0.4f);  // a small room
    p.gain_db = 10.3f;          // level trim: the air jet is quiet
  }
}

constexpr void design_keys(PresetArray& t) {
  {  // 20 "Electric Tine": a felt hammer on a tuned tine under an electric pickup
    Preset& p = t[20];
    voice(p, X::Mallet, Sh::Tine, Mat::Steel);  // a mallet on a steel tine
    p.form = 1.0f;              // tuned tine
    p.hardness = 0.55f;         // felt hammer
    p.mode_count = 12;          // a fuller spectrum
    p.pickup_mix = 0.6f;        // heard through the pickup
    p.pickup = 0.15f;           // near the tip: the bark
    p.release_damp = 0.6f;      // the damper felt
    p.key_track = 0.5f;         // higher notes die sooner
    chorus(p, 0.2f, 0.6f, 4.0f);  // chorus: wider and gently moving
    p.fx.eq_lcut = 40.0f;       // keep the low fundamental
    p.gain_db = 20.3f;          // level trim: as loud as the other keys
  }
  {  // 21 "Reed Organ": free reeds in a wooden cabinet
    Preset& p = t[21];
    voice(p, X::Reed, Sh::Tube, Mat::Wood);  // a reed on a wood tube
    p.form = 1.0f;              // open tube: all harmonics
    p.hardness = 0.65f;         // more reed opening: brighter tone
    p.mode_count = 20;          // a fuller spectrum
    p.detune = 3.0f;            // reeds hold their pitch
    p.attack = 0.03f;           // the bellows
    p.release_damp = 0.8f;      // damped when the key lifts
    body(p, Bd::Wood, 0.5f, 1.2f);  // the cabinet
    p.gain_db = -0.2f;          // level trim: as loud as the other keys
  }
  {  // 22 "Celesta": felt hammers on steel plates over wooden resonators
    Preset& p = t[22];
    voice(p, X::Mallet, Sh::Bar, Mat::Steel);  // a mallet on a steel bar
    p.form = 0.5f;              // bars tuned 1:3:6
    p.hardness = 0.65f;         // a hard contact: bright attack
    p.mode_count = 12;          // a fuller spectrum
    p.key_track = 0.6f;         // higher notes die sooner
    p.release_damp = 0.4f;      // damped when the key lifts
    body(p, Bd::Wood, 0.6f, 0.7f);  // small resonator boxes
    reverb(p, ReverbType::Room, 0.15f, 0.5f);  // a small room
    p.gain_db = -14.2f;         // level trim: as loud as the other keys
  }
  {  // 23 "Clavinet": a tangent striking a string, heard through a bridge pickup
    Preset& p = t[23];
    voice(p, X::Impulse, Sh::String, Mat::Steel);  // an impulse on a steel string
    p.hardness = 0.85f;         // metal tangent: an instant, bright hit
    p.strike = 0.08f;           // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.pickup_mix = 0.8f;        // heard through the pickups
    p.pickup = 0.08f;           // bridge pickup: nasal
    p.damping = 0.55f;          // dies away sooner
    p.release_damp = 0.95f;     // yarn damping the moment the key lifts
    p.key_track = 0.3f;         // higher notes die sooner
    p.gain_db = -2.3f;          // level trim: as loud as the other keys
  }
  {  // 24 "Harpsichord": quills plucking brass wire
    Preset& p = t[24];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.9f;          // quill: crisp
    p.strike = 0.1f;            // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.damping = 0.45f;          // rings longer
    p.release_damp = 0.7f;      // the dampers fall back
    body(p, Bd::Wood, 0.6f, 1.3f);  // a wooden body, large
    reverb(p, ReverbType::Room, 0.15f, 0.4f);  // a small room
    p.gain_db = -9.6f;          // level trim: as loud as the other keys
  }
  {  // 25 "Toy Piano": hammers on metal rods in a hollow case
    Preset& p = t[25];
    voice(p, X::Mallet, Sh::Tine, Mat::Steel);  // form 0: a plain rod, clangy
    p.hardness = 0.7f;          // a hard contact: bright attack
    p.damping = 0.6f;           // dies away sooner
    p.release_damp = 0.5f;      // damped when the key lifts
    body(p, Bd::Cardboard, 0.6f, 0.8f);  // the thin case
    p.gain_db = -6.4f;          // level trim: as loud as the other keys
  }
  {  // 26 "Tine Piano": a mellower electric tine
    Preset& p = t[26];
    voice(p, X::Mallet, Sh::Tine, Mat::Steel);  // a mallet on a steel tine
    p.form = 0.85f;             // between a plain rod and a tuned tine
    p.hardness = 0.45f;         // a soft contact: round attack
    p.mode_count = 12;          // a fuller spectrum
    p.detune = 3.0f;            // partials held in tune
    p.pickup_mix = 0.5f;        // heard through the pickups
    p.pickup = 0.25f;           // where the pickup sits
    p.release_damp = 0.6f;      // damped when the key lifts
    p.key_track = 0.5f;         // higher notes die sooner
    p.gain_db = 24.0f;          // level trim: as loud as the other keys
  }
  {  // 27 "Hammered String": a piano-like hammer on stiff wire over a soundboard
    Preset& p = t[27];
    voice(p, X::Mallet, Sh::String, Mat::Steel);  // a mallet on a steel string
    p.form = 0.4f;              // stiff wire: stretched partials
    p.stiffness = 0.1f;         // stiff: stretched partials
    p.hardness = 0.55f;         // a hard contact: bright attack
    p.mallet_mass = 0.5f;       // a heavier beater
    p.mode_count = 40;          // a dense cloud of partials
    p.strike = 0.12f;           // the hammer line near the end
    p.detune = 4.0f;            // partials held in tune
    p.release_damp = 0.85f;     // damped when the key lifts
    p.key_track = 0.5f;         // higher notes die sooner
    body(p, Bd::Wood, 0.5f, 1.6f);  // soundboard
    p.gain_db = -8.7f;          // level trim: as loud as the other keys
  }
  {  // 28 "Dulcimer": bare wooden hammers on paired courses
    Preset& p = t[28];
    voice(p, X::Mallet, Sh::String, Mat::Steel);  // a mallet on a steel string
    p.hardness = 0.75f;         // a hard contact: bright attack
    p.mode_count = 32;          // a rich spectrum
    p.strike = 0.1f;            // struck near the end: more upper partials
    p.detune = 12.0f;           // the two strings of a course never quite agree
    body(p, Bd::Wood, 0.6f, 1.1f);  // a wooden body, large
    reverb(p, ReverbType::Room, 0.15f, 0.5f);  // a small room
    p.gain_db = -11.5f;         // level trim: as loud as the other keys
  }
  {  // 29 "Jet Tine": an electric tine taking off through a flanger and a shifted loop
    Preset& p = t[29];
    voice(p, X::Mallet, Sh::Tine, Mat::Steel);  // a mallet on a steel tine
    p.form = 1.0f;              // tuned tine
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.pickup_mix = 0.6f;        // heard through the pickups
    p.release_damp = 0.6f;      // damped when the key lifts
    loop_locked(p, 0.25f, 1.0f);  // a loop at the note's period
    p.shift = 3.0f;             // the loop drifts a few hertz per pass: the jet sweep
    p.fx.flanger_mix = 0.5f;    // deep in the flanger
    p.fx.flanger_fb = 0.75f;    // a strong jet resonance
    p.fx.flanger_rate = 0.15f;  // a slow take-off
    p.gain_db = 13.0f;          // level trim: as loud as the other keys
  }
  {  // 30 "Wah Clav": a clavinet through a band-pass wah on the mod wheel
    Preset& p = t[30];
    voice(p, X::Impulse, Sh::String, Mat::Steel);  // an impulse on a steel string
    p.hardness = 0.85f;         // a hard contact: bright attack
    p.strike = 0.08f;           // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.pickup_mix = 0.8f;        // heard through the pickups
    p.pickup = 0.08f;           // where the pickup sits
    p.release_damp = 0.95f;     // damped when the key lifts
    p.fx.filter_mode = u8(FilterMode::Bandpass);  // the wah is a band-pass
    p.fx.filter_cutoff = 600.0f;  // starting low and throaty
    p.fx.filter_res = 0.6f;     // a vocal peak
    p.fx.filter_mix = 1.0f;     // all through the wah
    route(p, 1, Src::ModWheel, Dst::FxFilterCutoff, 0.45f);  // the wheel is the pedal
    adsr(p.env1, 0.002f, 0.25f, 0.2f, 0.2f);  // a snap on each note
    route(p, 2, Src::Env1, Dst::FxFilterCutoff, 0.25f);      // and every note quacks
    p.gain_db = -0.8f;          // level trim: as loud as the other keys
  }
  {  // 31 "Autopan Tines": an electric tine panning side to side
    Preset& p = t[31];
    voice(p, X::Mallet, Sh::Tine, Mat::Steel);  // a mallet on a steel tine
    p.form = 0.9f;              // between a plain rod and a tuned tine
    p.pickup_mix = 0.5f;        // heard through the pickups
    p.release_damp = 0.6f;      // damped when the key lifts
    p.lfo2_rate = 3.5f;         // a lazy pan
    route(p, 1, Src::Lfo2, Dst::Pan, 0.8f);  // the autopan
    p.gain_db = 19.9f;          // level trim: as loud as the other keys
  }
  {  // 32 "Honky Tonk": an upright piano nobody has tuned in years
    Preset& p = t[32];
    voice(p, X::Mallet, Sh::String, Mat::Steel);  // a mallet on a steel string
    p.form = 0.4f;              // stiffer wire: stretched partials
    p.hardness = 0.7f;          // worn, hard hammers
    p.mode_count = 32;          // a rich spectrum
    p.detune = 30.0f;           // the strings of each note far apart
    p.release_damp = 0.8f;      // damped when the key lifts
    body(p, Bd::Wood, 0.6f, 1.4f);  // a wooden body, large
    chorus(p, 0.25f, 0.3f, 3.0f);  // chorus: wider and gently moving
    reverb(p, ReverbType::Room, 0.15f, 0.4f);  // a small room
    p.gain_db = -12.3f;         // level trim: as loud as the other keys
  }
}

constexpr void design_pluck(PresetArray& t) {
  {  // 33 "Koto": silk strings plucked with an ivory pick near the bridge
    Preset& p = t[33];
    voice(p, X::Pluck, Sh::String, Mat::Nylon);  // a pluck on a gut string
    p.hardness = 0.7f;          // ivory pick
    p.strike = 0.08f;           // struck near the end: more upper partials
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.45f;          // rings longer
    body(p, Bd::Wood, 0.6f, 1.5f);  // the long hollow body
    reverb(p, ReverbType::Room, 0.2f, 0.5f);  // a small room
    p.gain_db = -8.9f;          // level trim: as loud as the other plucked presets
  }
  {  // 34 "Plucked Wire": a bare steel wire
    Preset& p = t[34];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.strike = 0.12f;           // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.gain_db = -14.5f;         // level trim: as loud as the other plucked presets
  }
  {  // 35 "Ghost Pluck": a soft pluck trailed by a beating, shifted echo of itself
    Preset& p = t[35];
    voice(p, X::Pluck, Sh::String, Mat::Glass);  // a pluck on a glass string
    p.hardness = 0.2f;          // barely touched
    p.mode_count = 16;          // a fuller spectrum
    loop_locked(p, 0.35f, 1.0f);  // a loop at the note's period
    p.shift = 2.5f;             // the loop beats against the string
    reverb(p, ReverbType::Hall, 0.45f, 0.8f);  // a hall
    delay(p, DelayType::PingPong, 0.25f, 0.45f, 0.5f);  // echoes bouncing left and right
    p.gain_db = -6.1f;          // level trim: as loud as the other plucked presets
  }
  {  // 36 "Moving Pickup": a steel string heard through two pickups sliding along it
    Preset& p = t[36];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.6f;          // a hard contact: bright attack
    p.mode_count = 32;          // a rich spectrum
    p.damping = 0.6f;           // dies away sooner
    p.pickup_mix = 1.0f;        // only the pickups
    p.pickup = 0.2f;            // where the pickup sits
    p.spread = 0.7f;            // the two pickups apart: left and right differ
    p.lfo1_rate = 0.7f;         // the pickups drift slowly
    route(p, 1, Src::Lfo1, Dst::Pickup, 0.25f);  // the pickups travel
    p.gain_db = -15.1f;         // level trim: as loud as the other plucked presets
  }
  {  // 37 "Harp": gut strings plucked mid-length over a soundbox
    Preset& p = t[37];
    voice(p, X::Pluck, Sh::String, Mat::Nylon);  // a pluck on a gut string
    p.hardness = 0.45f;         // a soft contact: round attack
    p.strike = 0.3f;            // plucked near the middle: round
    p.mode_count = 20;          // a fuller spectrum
    p.damping = 0.4f;           // rings longer
    p.key_track = 0.4f;         // higher notes die sooner
    body(p, Bd::Wood, 0.6f, 1.7f);  // a wooden body, large
    reverb(p, ReverbType::Hall, 0.3f, 0.7f);  // a hall
    p.gain_db = -18.4f;         // level trim: as loud as the other plucked presets
  }
  {  // 38 "Kalimba": steel tines thumbed over a box
    Preset& p = t[38];
    voice(p, X::Pluck, Sh::Tine, Mat::Steel);  // a pluck on a steel tine
    p.form = 0.6f;              // between a plain rod and a tuned tine
    p.damping = 0.55f;          // dies away sooner
    p.key_track = 0.5f;         // higher notes die sooner
    body(p, Bd::Wood, 0.7f, 0.8f);  // a wooden body, small
    p.gain_db = -4.2f;          // level trim: as loud as the other plucked presets
  }
  {  // 39 "Nylon Guitar"
    Preset& p = t[39];
    voice(p, X::Pluck, Sh::String, Mat::Nylon);  // a pluck on a gut string
    p.hardness = 0.4f;          // fingertip and nail
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.45f;          // rings longer
    p.release_damp = 0.3f;      // damped when the key lifts
    p.key_track = 0.3f;         // higher notes die sooner
    body(p, Bd::Wood, 0.7f, 1.2f);  // a wooden body, large
    p.gain_db = -15.8f;         // level trim: as loud as the other plucked presets
  }
  {  // 40 "Steel Guitar": steel strings and a flat pick
    Preset& p = t[40];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.7f;          // a hard contact: bright attack
    p.strike = 0.12f;           // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.release_damp = 0.3f;      // damped when the key lifts
    body(p, Bd::Wood, 0.6f, 1.3f);  // a wooden body, large
    p.gain_db = -15.7f;         // level trim: as loud as the other plucked presets
  }
  {  // 41 "Banjo": steel strings over a drumhead
    Preset& p = t[41];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.85f;         // finger picks
    p.strike = 0.06f;           // struck near the end: more upper partials
    p.mode_count = 32;          // a rich spectrum
    p.damping = 0.55f;          // dies away sooner
    body(p, Bd::Cardboard, 0.8f, 0.9f);  // the thin, snappy head
    p.gain_db = -5.5f;          // level trim: as loud as the other plucked presets
  }
  {  // 42 "Ping-Pong Harp": a harp echoing from side to side
    Preset& p = t[42];
    voice(p, X::Pluck, Sh::String, Mat::Nylon);  // a pluck on a gut string
    p.strike = 0.3f;            // struck further in: fewer upper partials
    p.mode_count = 20;          // a fuller spectrum
    body(p, Bd::Wood, 0.5f, 1.7f);  // a wooden body, large
    delay(p, DelayType::PingPong, 0.35f, 0.375f, 0.45f);  // echoes bouncing left and right
    reverb(p, ReverbType::Room, 0.2f, 0.6f);  // a small room
    p.gain_db = -15.4f;         // level trim: as loud as the other plucked presets
  }
  {  // 43 "Oud Gourd": paired gut courses over a deep round bowl
    Preset& p = t[43];
    voice(p, X::Pluck, Sh::String, Mat::Nylon);  // a pluck on a gut string
    p.hardness = 0.55f;         // feather plectrum
    p.strike = 0.1f;            // struck near the end: more upper partials
    p.mode_count = 24;          // a rich spectrum
    p.tone = -0.1f;             // weight in the lower partials
    p.detune = 10.0f;           // paired courses
    body(p, Bd::Wood, 0.8f, 1.6f);  // the gourd
    p.gain_db = -13.5f;         // level trim: as loud as the other plucked presets
  }
  {  // 44 "Tremolo Mandolin": paired steel courses picked in a fast tremolo
    Preset& p = t[44];
    voice(p, X::Pluck, Sh::String, Mat::Steel);  // a pluck on a steel string
    p.hardness = 0.75f;         // a hard contact: bright attack
    p.strike = 0.1f;            // struck near the end: more upper partials
    p.mode_count = 24;          // a rich spectrum
    p.detune = 10.0f;           // partials drifting apart
    loop_locked(p, 0.45f, 1.0f);  // keeps the string alive between strokes
    p.lfo2_rate = 7.0f;         // seven strokes a second
    p.lfo2_shape = u8(Lfo::Square);  // stroke, then gap
    route(p, 1, Src::Lfo2, Dst::FeedbackAmount, 0.9f);  // every stroke of the pick
    body(p, Bd::Wood, 0.6f, 0.8f);  // a wooden body, small
    p.gain_db = -18.1f;         // level trim: as loud as the other plucked presets
  }
  {  // 45 "Tolvar Lyre": bronze strings with a sympathetic shimmer, close and intimate
    Preset& p = t[45];
    voice(p, X::Pluck, Sh::String, Mat::Bronze);  // a pluck on a bronze string
    p.form = 0.2f;              // stiffer wire: stretched partials
    p.strike = 0.2f;            // struck further in: fewer upper partials
    p.mode_count = 24;          // a rich spectrum
    p.damping = 0.7f;           // the strings die away sooner
    loop_locked(p, 0.15f, 1.0f);  // the other strings answering, softly
    body(p, Bd::Wood, 0.6f, 1.3f);  // a wooden body, large
    chorus(p, 0.15f, 0.5f, 5.0f);  // a faint shimmer, kept narrow
    reverb(p, ReverbType::Hall, 0.25f, 0.75f);  // a hall, at a distance
    p.gain_db = -17.3f;         // level trim: as loud as the other plucked presets
  }
}

constexpr void design_bass_lead_keys_pluck(PresetArray& t) {
  design_bass(t);
  design_lead(t);
  design_keys(t);
  design_pluck(t);
}

}  // namespace dravik::design
