<?php
// An admin form: the cookie "auth" set for the path /admin must come with the request, not the
// one of the same name for another path.
require __DIR__ . '/../common.php';
session_start();
if (($_COOKIE['auth'] ?? '') !== 'admin') {
    echo '<html><body><form method="post" action="/login.php"><input name="user">'
       . '<input type="password" name="pass"><input type="submit" value="Log in"></form></body></html>';
    exit;
}
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    record_received();
    echo '<p>Thank you for your submission</p>';
    exit;
}
?>
<html><body><form method="post" action="">
<input type="text" name="padurl"><input type="submit" name="submit" value="Submit">
</form></body></html>
