<?php
// A windows-1252 page; what arrives is recorded as hexadecimal bytes.
require __DIR__ . '/common.php';
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    $_POST = array_map('bin2hex', $_POST);
    record_received();
    echo 'Thank you for your submission';
    exit;
}
header('Content-Type: text/html; charset=windows-1252');
echo "<form method=post><input name=padurl><input name=name value=\"caf\xe9\"></form>";
