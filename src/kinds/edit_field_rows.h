// The photo's edit values, one row each: the one place that says, for a
// value a user sets in the side panels, where it is kept and under which
// names it is stored. The settings table, the image update's controls and
// the brush state record are made from these rows; a value that one of
// them keeps is named in its row and nowhere else.
//
// The includer defines, before including this file (and undefines after):
//   VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept[, taken])
//     type, member, initial
//              the value's member of vel::photo_edits, in its own unit,
//              and the value it starts at: the editing state holds it from
//              the start, the panel built later shows it, and a settings
//              restore or a side file read back replaces it;
//     key      VELTRIM_KEYED(name, type, default, restore, restore position,
//              save position, writers[, default source, minimum, maximum])
//              when a settings key keeps it (the arguments are
//              VELTRIM_SETTING's, settings_key_rows.h);
//              VELTRIM_RADIO_KEYED(radios) when radio buttons show it,
//              each with a key of its own that keeps its tick: `radios`
//              one after the other (no comma between), each
//              VELTRIM_RADIO(name, default, restore position, save
//              position, picks), a bool key of the control values' restore
//              and the save whose tick picks the value `picks` (a tick read
//              back picks it, as clicking the radio would, no tick says
//              nothing; a save writes whether the value is `picks`);
//              else VELTRIM_UNKEYED.
//              A key whose writers name the control's handler is written
//              from the editing state at each change of the value, and one
//              restored where_used is read when the values are bound
//              (edit_value_binder.h);
//     record   VELTRIM_RECORDED(vector, name, index, phase, units) when the
//              brush state record keeps it: `vector` is flag, number or value
//              (the record's vectors, brush_record.h), `name` its position's
//              name there and the name the panels bind it under, `index` the
//              position itself (written as a number so that no reordering
//              moves it: side files already written keep their values there;
//              a new value takes the vector's next free position, and
//              brush_record.h checks that each vector's positions are filled
//              once each), `phase` when a record read back applies it
//              (points: with the optimizer's other points; faders,
//              switches, background (once the record's background image is
//              read), placement, dials: in that order, as brush_state.cpp
//              applies them) and `units` how the record
//              keeps it (as_is, or thousandths of the value, by
//              thousandths_of, photo_edits.h, which a control in thousandths
//              reads too); else
//              VELTRIM_UNRECORDED;
//     control  VELTRIM_READ_AS(control, control type, expression) when an
//              image update reads it: the member of vel::pipeline_controls
//              that is made from the row, its type, and what it takes, an
//              expression of `value` (the member) and `edits`, the one
//              conversion from the editing state's unit to the update's;
//              VELTRIM_OUTPUT_READS when the output step reads it as the
//              editing state holds it: vel::output_controls has a member of
//              the row's name, type and initial value, made from the row;
//              else VELTRIM_UNREAD. An includer expanding this column writes
//              `control(made)`, `made` being what it makes of an
//              VELTRIM_OUTPUT_READS row: VELTRIM_OUTPUT_READS(made) gives it,
//              its other two forms end in a name that drops it.
//     kept     VELTRIM_KEPT when the side file keeps the value, so that
//              a change of it (not a restore) is a change of the control
//              values and leaves the side file unsaved
//              (editing_state::side_file_keeps): a value the record keeps,
//              a path the side file names (the lookup table, the image
//              background), a typed size beside a recorded fader (the
//              image update, and with it the record's preview, reads it);
//              else VELTRIM_UNKEPT. The rotation is recorded but unkept: its
//              turn is one change with the planes it turns, noted once they
//              turned.
//     taken    how a value handed back (a settings restore, a side file read
//              back; edit_value_binder.h) becomes the member, when not as it
//              is: VELTRIM_TAKEN(how[, minimum, maximum]), `how` one of
//              vel::edit_taking's: inverted (a switch whose key keeps its
//              absence; the record keeps the switch), fader (a whole position, cut into the range,
//              and only a change), dial (a value outside the range, or
//              the one held, is left), dial_position (the member is the
//              dial's position, a thousandth of the key's value: taken as a
//              dial from the settings, as a fader from the record), as_shown
//              (a number a field shows: what the field reads of the text it
//              shows of the stored number, which has six digits), chosen (a
//              kind read back from a side file is handed to the panel that
//              shows it, which sets it or keeps the one held; from the
//              settings, and before the panel is built, it is taken as it
//              is). A kind is stored as its background_kind row's integer. The range
//              is the key's (minimum and maximum of VELTRIM_KEYED), in the
//              member's units; a row without a key names its own.
// The includer defines only the forms of the columns it expands; a column
// that is not expanded is never looked at.
//
// Rows of a panel stay together; the settings keys keep their restore and
// save positions, whatever the rows' order.

// ---- photo panel ----
VELTRIM_EDIT_FIELD(int, lut_dial, 100000,
                   VELTRIM_KEYED(dial_lut, float, 0.0f, restore::control_values, 34, 0, writer_control_handler,
                                 source::fixed, 0, 100),
                   VELTRIM_RECORDED(number, lut_intensity, 11, dials, as_is),
                   VELTRIM_READ_AS(lut_position, int, value),
                   VELTRIM_KEPT,
                   VELTRIM_TAKEN(dial_position))
VELTRIM_EDIT_FIELD(bool, lut_enabled, false, VELTRIM_KEYED(lut_disabled, bool, false, restore::where_used, 0, 0,
                                              writer_control_handler),
                   VELTRIM_RECORDED(flag, lut_enabled, 6, switches, as_is),
                   VELTRIM_READ_AS(lut_loaded, bool, value && !edits.lut_path.isEmpty()), VELTRIM_KEPT,
                   VELTRIM_TAKEN(inverted))
VELTRIM_EDIT_FIELD(QString, lut_path, QString(), VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_UNREAD, VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(bool, ignore_orientation, false,
                   VELTRIM_KEYED(ignore_orientation, bool, false, restore::where_used, 0, 0, writer_control_handler),
                   VELTRIM_UNRECORDED, VELTRIM_UNREAD, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, auto_save, false,
                   VELTRIM_KEYED(auto_save, bool, false, restore::where_used, 0, 0, writer_control_handler),
                   VELTRIM_UNRECORDED, VELTRIM_UNREAD, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, detect_newcomer, false,
                   VELTRIM_KEYED(detect_newcomer, bool, false, restore::where_used, 0, 0, writer_control_handler),
                   VELTRIM_UNRECORDED, VELTRIM_UNREAD, VELTRIM_UNKEPT)

// ---- mask panel ----
VELTRIM_EDIT_FIELD(bool, auto_ai_mask, false,
                   VELTRIM_KEYED(auto_ai_mask, bool, false, restore::where_used, 0, 0, writer_control_handler),
                   VELTRIM_UNRECORDED, VELTRIM_UNREAD, VELTRIM_UNKEPT)
// "Shrink Mask": the crop rectangle cuts the mask.
VELTRIM_EDIT_FIELD(bool, shrink_mask, false,
                   VELTRIM_KEYED(shrink_mask, bool, false, restore::where_used, 0, 0, writer_control_handler),
                   VELTRIM_RECORDED(flag, shrink_mask, 0, switches, as_is), VELTRIM_READ_AS(shrink_mask, bool, value),
                   VELTRIM_KEPT)
// "Aspect Ratio:" and its two numbers (0 for a field that holds no number):
// the crop keeps that ratio while the mask is shrunk. The keys are floats,
// written with the number the field reads; a number read back is the one
// the field shows of it.
VELTRIM_EDIT_FIELD(bool, crop_aspect_kept, false,
                   VELTRIM_KEYED(cb_aspect_ratio, bool, false, restore::where_used, 0, 0, writer_control_handler),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(aspect_ratio, bool, value), VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(double, crop_aspect_numerator, 0,
                   VELTRIM_KEYED(aspect_ratio_numerator, float, 4.0f, restore::where_used, 0, 0,
                                 writer_control_handler, source::fixed, 0, 100),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(aspect_numerator, float, static_cast<float>(value)),
                   VELTRIM_UNKEPT, VELTRIM_TAKEN(as_shown))
VELTRIM_EDIT_FIELD(double, crop_aspect_denominator, 0,
                   VELTRIM_KEYED(aspect_ratio_denominator, float, 3.0f, restore::where_used, 0, 0,
                                 writer_control_handler, source::fixed, 0, 100),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(aspect_denominator, float, static_cast<float>(value)),
                   VELTRIM_UNKEPT, VELTRIM_TAKEN(as_shown))
VELTRIM_EDIT_FIELD(float, black_point, 0,
                   VELTRIM_KEYED(value_black, float, 0.0f, restore::control_values, 39, 45, saved, source::fixed, 0, 1),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(black_point, float, value), VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(float, white_point, 1,
                   VELTRIM_KEYED(value_white, float, 1.0f, restore::control_values, 40, 46, saved, source::fixed, 0, 1),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(white_point, float, value), VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(float, midrange, 0.5f,
                   VELTRIM_KEYED(value_midrange, float, 0.5f, restore::control_values, 43, 49, saved, source::fixed, 0,
                                 1),
                   VELTRIM_RECORDED(value, midrange, 2, points, as_is), VELTRIM_READ_AS(midrange, float, value),
                   VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(float, black_point_manual, 0,
                   VELTRIM_KEYED(value_black_manual, float, 0.0f, restore::control_values, 41, 47, saved,
                                 source::fixed, 0, 1),
                   VELTRIM_RECORDED(value, black_point_manual, 0, points, as_is), VELTRIM_UNREAD, VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(float, white_point_manual, 1,
                   VELTRIM_KEYED(value_white_manual, float, 1.0f, restore::control_values, 42, 48, saved,
                                 source::fixed, 0, 1),
                   VELTRIM_RECORDED(value, white_point_manual, 1, points, as_is), VELTRIM_UNREAD, VELTRIM_KEPT)
// The sizes typed beside the four faders below, each the field's whole
// number (none for a field that holds none, as an empty one): the image
// update reads these, the side file records the faders.
VELTRIM_EDIT_FIELD(std::optional<int>, mask_blur_field, 0,
                   VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_READ_AS(mask_blur, int, value.value_or(0)),
                   VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(std::optional<int>, mask_enlarge_field, 0, VELTRIM_UNKEYED, VELTRIM_UNRECORDED,
                   VELTRIM_READ_AS(mask_enlarge, int, value.value_or(0)), VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(std::optional<int>, dust_remover_field, 0,
                   VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_READ_AS(dust_remover, std::optional<int>, value),
                   VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(std::optional<int>, hole_remover_field, 0,
                   VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_READ_AS(hole_remover, std::optional<int>, value),
                   VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(int, stain_remover, 0,
                   VELTRIM_KEYED(stain_remover, float, 0.0f, restore::control_values, 14, 24, saved_and_handler,
                                 source::fixed, 0, 3000),
                   VELTRIM_RECORDED(value, stain_remover, 4, faders, as_is), VELTRIM_UNREAD, VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))
VELTRIM_EDIT_FIELD(int, hole_remover, 0,
                   VELTRIM_KEYED(hole_remover, float, 0.0f, restore::control_values, 15, 25, saved_and_handler,
                                 source::fixed, 0, 3000),
                   VELTRIM_RECORDED(value, hole_remover, 5, faders, as_is), VELTRIM_UNREAD, VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))
VELTRIM_EDIT_FIELD(int, mask_blur, 0,
                   VELTRIM_KEYED(mask_blur, float, 0.0f, restore::control_values, 16, 26, saved_and_handler,
                                 source::fixed, 0, 2000),
                   VELTRIM_RECORDED(value, mask_blur, 6, faders, as_is), VELTRIM_UNREAD, VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))
VELTRIM_EDIT_FIELD(int, mask_enlarge, 0,
                   VELTRIM_KEYED(mask_enlarge, float, 0.0f, restore::control_values, 18, 27, saved_and_handler,
                                 source::fixed, 0, 2000),
                   VELTRIM_RECORDED(value, mask_enlarge, 7, faders, as_is), VELTRIM_UNREAD, VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))
VELTRIM_EDIT_FIELD(bool, mask_blur_inward, false,
                   VELTRIM_KEYED(mask_blur_alt, bool, false, restore::control_values, 17, 28, saved),
                   VELTRIM_RECORDED(flag, mask_blur_alt, 4, switches, as_is),
                   VELTRIM_READ_AS(mask_blur_inward, bool, value),
                   VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(bool, edits_highlighted, false,
                   VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_READ_AS(highlight_edits, bool, value),
                   VELTRIM_UNKEPT)
// The key keeps the button's tick, which is the highlight's absence.
VELTRIM_EDIT_FIELD(bool, stains_highlighted, false,
                   VELTRIM_KEYED(b_show_stain_remover, bool, false, restore::control_values, 19, 22,
                                 saved_and_handler),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(highlight_stains, bool, value), VELTRIM_UNKEPT,
                   VELTRIM_TAKEN(inverted))

// ---- background panel ----
// What the subject is put on; the type buttons show it. A kind read back
// from a side file is the panel's to choose (never an image type without an
// image, which needs the kind held before).
VELTRIM_EDIT_FIELD(background_kind, background, background_kind::transparent,
                   VELTRIM_KEYED(background_type, int, stored_background_kind(background_kind::transparent),
                                 restore::control_values, 21, 18, saved, source::fixed,
                                 lowest_stored_background_kind(), highest_stored_background_kind()),
                   VELTRIM_RECORDED(flag, background_type, 2, background, as_is),
                   VELTRIM_READ_AS(background_type, background_kind, value), VELTRIM_KEPT,
                   VELTRIM_TAKEN(chosen))
VELTRIM_EDIT_FIELD(int, background_blur, 5,
                   VELTRIM_UNKEYED, VELTRIM_RECORDED(number, background_blur, 8, placement, as_is),
                   VELTRIM_READ_AS(background_blur, int, value), VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader, 0, 100))
VELTRIM_EDIT_FIELD(int, tinting, 0, VELTRIM_UNKEYED, VELTRIM_RECORDED(number, tinting, 13, dials, as_is),
                   VELTRIM_READ_AS(tint_value, float, static_cast<float>(value)), VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader, 0, 100))
VELTRIM_EDIT_FIELD(int, shadow_strength, 88,
                   VELTRIM_KEYED(shadow_strength, int, 88, restore::control_values, 37, 43, saved_and_handler,
                                 source::fixed, 0, 100),
                   VELTRIM_RECORDED(value, shadow_strength, 9, faders, as_is), VELTRIM_UNREAD, VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))
// The whole number typed beside the shadow's fader, which the image update
// reads (none for a field that holds none).
VELTRIM_EDIT_FIELD(std::optional<int>, shadow_strength_field, 88, VELTRIM_UNKEYED, VELTRIM_UNRECORDED,
                   VELTRIM_READ_AS(shadow_strength, int, value.value_or(0)), VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(QString, background_path, QString(),
                   VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_KEPT)

// ---- manipulations panel ----
VELTRIM_EDIT_FIELD(float, rotation, 0,
                   VELTRIM_KEYED(dial_rotation, float, 0.0f, restore::control_values, 33, 38, saved_and_handler,
                                 source::fixed, -180, 180),
                   VELTRIM_RECORDED(number, rotation_dial, 12, dials, thousandths),
                   VELTRIM_READ_AS(rotation_dial, int, thousandths_of(value)), VELTRIM_UNKEPT,
                   VELTRIM_TAKEN(dial))
VELTRIM_EDIT_FIELD(bool, rotation_bilinear, false,
                   VELTRIM_KEYED(cb_rotation_bilinear, bool, true, restore::control_values, 31, 39, saved),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(rotation_bilinear, bool, value), VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, rotation_correction, false,
                   VELTRIM_KEYED(cb_rotation_correction, bool, false, restore::control_values, 32, 40, saved),
                   VELTRIM_UNRECORDED, VELTRIM_READ_AS(rotation_correction, bool, value), VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, artificial_shadow, false,
                   VELTRIM_KEYED(artificial_shadow, bool, false, restore::control_values, 35, 41, saved),
                   VELTRIM_RECORDED(flag, artificial_shadow, 5, switches, as_is),
                   VELTRIM_READ_AS(artificial_shadow, bool, value), VELTRIM_KEPT)
VELTRIM_EDIT_FIELD(int, shadow_blur, 150,
                   VELTRIM_KEYED(shadow_blur, float, 150.0f, restore::control_values, 36, 42, saved, source::fixed, 0,
                                 900),
                   VELTRIM_RECORDED(value, shadow_blur, 8, faders, as_is),
                   VELTRIM_READ_AS(shadow_blur, int, value),
                   VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))
VELTRIM_EDIT_FIELD(int, shadow_vertical_offset, 50,
                   VELTRIM_KEYED(shadow_vertical_offset, float, 50.0f, restore::control_values, 38, 44, saved,
                                 source::fixed, 0, 200),
                   VELTRIM_RECORDED(value, shadow_vertical_offset, 10, faders, as_is),
                   VELTRIM_READ_AS(shadow_vertical_offset, int, value), VELTRIM_KEPT,
                   VELTRIM_TAKEN(fader))

// ---- save panel: the output size ----
// The mode is four radio buttons and each unit a pair, each radio with a key
// of its own. The four fields take any text: the settings keep it as typed,
// the output step reads the number in it (typed_number.h).
VELTRIM_EDIT_FIELD(output_size_mode, size_mode, output_size_mode::keep_original,
                   VELTRIM_RADIO_KEYED(
                       VELTRIM_RADIO(rb_output_keep_motive, true, 1, 6, output_size_mode::keep_subject)
                       VELTRIM_RADIO(rb_output_keep_size, false, 4, 9, output_size_mode::keep_original)
                       VELTRIM_RADIO(rb_output_only_center, false, 5, 10, output_size_mode::center_subject)
                       VELTRIM_RADIO(rb_output_size, false, 6, 11, output_size_mode::specific)),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(typed_number, output_width, typed_number(),
                   VELTRIM_KEYED(le_output_size_x, QString, QString(""), restore::control_values, 11, 16, saved),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(typed_number, output_height, typed_number(),
                   VELTRIM_KEYED(le_output_size_y, QString, QString(""), restore::control_values, 12, 17, saved),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, fill_scaling, true,
                   VELTRIM_UNKEYED, VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(typed_number, padding, typed_number(),
                   VELTRIM_KEYED(le_output_size_border, QString, QString(""), restore::control_values, 10, 15, saved),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, padding_in_pixels, true,
                   VELTRIM_RADIO_KEYED(VELTRIM_RADIO(rb_output_size_percent, false, 7, 12, false)
                                       VELTRIM_RADIO(rb_output_size_px, true, 8, 13, true)),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(typed_number, margin, typed_number(),
                   VELTRIM_KEYED(le_output_keep_motive_border, QString, QString(""), restore::control_values, 9, 14,
                                 saved),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, margin_in_pixels, true,
                   VELTRIM_RADIO_KEYED(VELTRIM_RADIO(rb_output_keep_motive_percent, false, 2, 7, false)
                                       VELTRIM_RADIO(rb_output_keep_motive_px, true, 3, 8, true)),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
VELTRIM_EDIT_FIELD(bool, use_shrink_rect, false,
                   VELTRIM_KEYED(cb_output_shrink_rect_as_subject_size, bool, false, restore::control_values, 20, 21,
                                 saved_and_handler),
                   VELTRIM_UNRECORDED, VELTRIM_OUTPUT_READS, VELTRIM_UNKEPT)
