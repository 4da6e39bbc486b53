<?php
// A two-step site whose second form is sent to another site.
require __DIR__ . '/common.php';
session_start();
if ($_SERVER['REQUEST_METHOD'] === 'POST') {
    record_received();
    echo '<p>Please confirm</p><form method="post" action="http://localhost:1/away.php">'
       . '<input type="hidden" name="padurl" value="' . htmlspecialchars($_POST['padurl'] ?? '') . '">'
       . '<input type="submit" name="confirm" value="Confirm"></form>';
    exit;
}
?>
<html><body><form method="post" action="">
<input type="text" name="padurl"><input type="submit" name="submit" value="Submit">
</form></body></html>
