// A CouchDB-compatible server for the sync tests: express-pouchdb over PouchDB's in-memory adapter, on loopback.
// It prints "PORT <n>" once it listens and ends when its standard input closes, so it never outlives its test.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');

const express = require('express');
const expressPouchDB = require('express-pouchdb');
const PouchDB = require('pouchdb-core')
    .plugin(require('pouchdb-adapter-memory'))
    .plugin(require('pouchdb-adapter-http'))
    .plugin(require('pouchdb-mapreduce'))
    .plugin(require('pouchdb-replication'));

// The configuration and log files go to a fresh folder of their own, removed at the end.
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vantrel-couch-'));
const InMemoryPouchDB = PouchDB.defaults({adapter: 'memory', prefix: folder + path.sep});

const app = express();
const couch = expressPouchDB({
    configPath: path.join(folder, 'config.json'),
    logPath: path.join(folder, 'log.txt'),
});
// Handing the PouchDB to the constructor instead installs its security methods twice and fails at start.
couch.setPouchDB(InMemoryPouchDB);

// Only a server admin creates databases, as in CouchDB: express-pouchdb ends the whole process when anybody else
// tries. The admins are the names given to "_config/admins" (their passwords express-pouchdb checks itself).
const adminNames = new Set();
app.put('/_config/admins/:name', (req, res, next) => {
    adminNames.add(req.params.name);
    next();
});
app.put('/:db', (req, res, next) => {
    if (req.params.db.startsWith('_') || adminNames.size === 0) {
        return next();
    }
    const header = req.headers.authorization || '';
    const credentials = header.startsWith('Basic ') ? Buffer.from(header.slice(6), 'base64').toString('utf8') : '';
    const name = credentials.includes(':') ? credentials.slice(0, credentials.indexOf(':')) : '';
    if (adminNames.has(name)) {
        return next();
    }
    res.status(401).type('application/json').send(JSON.stringify({error: 'unauthorized', reason: 'You are not a server admin.'}) + '\n');
});
app.use('/', couch);

function finish() {
    fs.rmSync(folder, {recursive: true, force: true});
    process.exit(0);
}

const server = app.listen(0, '127.0.0.1', () => {
    process.stdout.write('PORT ' + server.address().port + '\n');
});
server.on('error', (error) => {
    process.stderr.write('The test server could not listen: ' + error.message + '\n');
    fs.rmSync(folder, {recursive: true, force: true});
    process.exit(1);
});
process.stdin.on('end', finish);
process.stdin.on('close', finish);
process.stdin.resume();
