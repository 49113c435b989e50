-- Settings template data.000: the table Setting with rows 1 to 9 and the state a fresh
-- installation starts from. The program copies it to data.bcs on first start and only ever
-- updates these rows, so every row must be here.
--
-- Cells that the program converts to integers at load (volumes, column width, chosen items,
-- grid sizes, placement) must hold plain integers. Cells that the program does not use stay NULL.

BEGIN;

CREATE TABLE Setting (
    id    INTEGER PRIMARY KEY,
    set_1 TEXT,
    set_2 TEXT,
    set_3 TEXT,
    set_4 TEXT
);

-- Column by column:
-- The check boxes start clear, except two that a school needs from the first start:
-- announcements (set_1, 5) and the status strip (set_2, 9) are on, so a new installation
-- rings its bells and shows the day at once.
--
--   set_1: 3 server address (none yet), 4 server port (none yet), 5 announcements on,
--          6 announcement kind "1" = voice, 7 scheme source "1" = local (works without a server),
--          8 status text colour "1" = white, 9 side panel off.
--   set_2: 1 announcement volume 100, 2 music volume 50,
--          3/5/7 lesson-start, break, end-of-lessons sound "1" = random,
--          4/6/8 the chosen sound for each: the first file of its list,
--          9 status window shown.
--   set_3: 1 break music off, 2 no lesson zero, 3 no break instead of the end signal,
--          4 autostart off, 5 schemes not played in order, 6 timetable column width 55,
--          7/8 timetable grid of 17 class columns and 6 lesson rows,
--          9 grid-size reset date: empty, the first start stores its own date.
--   set_4: 1 status window placement "11" = bottom, centre.
INSERT INTO Setting (id, set_1, set_2, set_3, set_4) VALUES
    (1, NULL, '100', '0',  '11'),
    (2, NULL, '50',  '0',  NULL),
    (3, '',   '1',   '0',  NULL),
    (4, '',   '0',   '0',  NULL),
    (5, '1',  '1',   '0',  NULL),
    (6, '1',  '0',   '55', NULL),
    (7, '1',  '1',   '17', NULL),
    (8, '1',  '0',   '6',  NULL),
    (9, '0',  '1',   '',   NULL);

COMMIT;
