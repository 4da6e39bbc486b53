<?php
// What a handler received, appended as one JSON line for the test to read.
function record_received() {
    $line = json_encode(['post' => $_POST, 'get' => $_GET,
                         'type' => $_SERVER['CONTENT_TYPE'] ?? '',
                         'referer' => $_SERVER['HTTP_REFERER'] ?? '']);
    file_put_contents(session_save_path() . '/received.jsonl', $line . "\n", FILE_APPEND | LOCK_EX);
}
