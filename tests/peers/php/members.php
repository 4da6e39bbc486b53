<?php
// A form for logged-in users: the cookie "login" (or the one the including page names) must
// come with the request.
require_once __DIR__ . '/common.php';
session_start();
$cookieName = $cookieName ?? 'login';
$cookieValue = $cookieValue ?? 'member';
if (($_COOKIE[$cookieName] ?? '') !== $cookieValue) {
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
