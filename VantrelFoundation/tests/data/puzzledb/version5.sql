-- Version 5: version 4 with Step.isSynced renamed uploadState and re-coded: 1 kept for steps of puzzles known
-- to the cloud, others that were 1 now 2 (excluded). Session start dates are not yet repaired. Columns added by
-- ALTER TABLE stand last, as they would.
CREATE TABLE Puzzle (
    contentHash TEXT PRIMARY KEY NOT NULL,
    sourceID TEXT,
    title TEXT NOT NULL DEFAULT '',
    author TEXT NOT NULL DEFAULT '',
    copyright TEXT NOT NULL DEFAULT '',
    publishDate INTEGER,
    dateAdded REAL NOT NULL,
    localFileName TEXT NOT NULL DEFAULT '',
    percentComplete REAL NOT NULL DEFAULT 0.0,
    isCompleted INTEGER NOT NULL DEFAULT 0,
    lastModifiedDate REAL NOT NULL,
    lastSyncDate REAL,
    cloudRecordChangeTag TEXT
);
CREATE INDEX idx_puzzle_source ON Puzzle(sourceID);
CREATE INDEX idx_puzzle_publish_date ON Puzzle(publishDate);
CREATE INDEX idx_puzzle_source_publish ON Puzzle(sourceID, publishDate);
CREATE INDEX idx_puzzle_completion ON Puzzle(percentComplete);
CREATE INDEX idx_puzzle_completed ON Puzzle(isCompleted);
CREATE TABLE Session (
    sessionID TEXT PRIMARY KEY NOT NULL,
    puzzleContentHash TEXT NOT NULL,
    startDate REAL NOT NULL,
    lastModifiedDate REAL NOT NULL,
    elapsedTime REAL NOT NULL DEFAULT 0.0,
    FOREIGN KEY(puzzleContentHash) REFERENCES Puzzle(contentHash)
);
CREATE INDEX idx_session_puzzle ON Session(puzzleContentHash);
CREATE TABLE Step (
    stepID INTEGER PRIMARY KEY AUTOINCREMENT,
    sessionID TEXT NOT NULL,
    stepIndex INTEGER NOT NULL,
    stepData TEXT NOT NULL,
    timestamp REAL NOT NULL,
    uploadState INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY(sessionID) REFERENCES Session(sessionID),
    UNIQUE(sessionID, stepIndex)
);
CREATE INDEX idx_step_session ON Step(sessionID);
CREATE INDEX idx_step_session_index ON Step(sessionID, stepIndex);
CREATE TABLE MissingPuzzle (
    sourceID TEXT NOT NULL,
    dayOfCommonEra INTEGER NOT NULL,
    statusCode INTEGER NOT NULL DEFAULT 0,
    recordedDate REAL NOT NULL,
    PRIMARY KEY(sourceID, dayOfCommonEra)
);
CREATE TABLE SyncState (
    key TEXT PRIMARY KEY NOT NULL,
    value BLOB
);
CREATE TABLE PuzzleSelection (
    puzzleContentHash TEXT PRIMARY KEY NOT NULL,
    selectedColumn INTEGER NOT NULL,
    selectedRow INTEGER NOT NULL,
    direction TEXT NOT NULL,
    lastModifiedDate REAL NOT NULL
);

INSERT INTO Puzzle VALUES ('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 'SOURCE-1', 'Monday Grid', 'Ann Example', '© 2020', 737430, 600000000.0, 'Morning Grid (1-6-20).vantrel', 0.5, 0, 600000500.0, 600000600.0, 'tag-a');
INSERT INTO Puzzle VALUES ('bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', NULL, 'Imported', '', '', NULL, 600001000.0, '', 1.0, 1, 600001500.0, 600001600.0, NULL);
INSERT INTO Session VALUES ('session-late-start', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 600000300.0, 600000400.0, 90.0);
INSERT INTO Session VALUES ('session-early-start', 'bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb', 600001000.0, 600001400.0, 30.0);
INSERT INTO Session VALUES ('session-without-steps', 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 600002000.0, 600002000.0, 0.0);
INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES ('session-late-start', 0, 'c0,0:A', 600000100.0, 1);
INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES ('session-late-start', 1, 'c1,0:B', 600000200.0, 0);
INSERT INTO Step (sessionID, stepIndex, stepData, timestamp, uploadState) VALUES ('session-early-start', 0, 'c0,0:Z', 600001100.0, 2);
INSERT INTO MissingPuzzle VALUES ('SOURCE-1', 737431, 404, 600003000.0);
INSERT INTO SyncState VALUES ('puzzleZoneChangeToken', X'0102');
INSERT INTO PuzzleSelection VALUES ('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa', 3, 4, 'down', 600000700.0);
PRAGMA user_version = 5;
